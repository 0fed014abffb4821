// The record kinds of the data file and the reading of their fields, shared by the three
// readers of the file: the catalogue, the sample loader and the results merge.
//
// Every record stands on one line and starts with a keyword field; its kind is decided by the
// first three characters of the keyword after toUpper (Amostra, amo and AMO are all sample
// records). The loader ends a sample's steps only on the whole keywords FIM and AMO.
#pragma once

#include <string>

namespace torvelim {

class TextFile;

enum class RecordKind {
    collection,  // "COL"
    site,        // "SIT"
    block,       // "BLO", "BPB", "CIL", "BPC"
    sample,      // "AMO"
    step,        // "LAV"
    empty,       // an empty keyword: an empty line
    other,       // anything else, "FIM" and "DIR" included
};

// The kind of a record from its keyword.
RecordKind recordKind(const std::string& keyword);
// The first three characters of the keyword after toUpper: what the merge writes in quotes.
std::string keywordPrefix(const std::string& keyword);
// Whether the whole keyword, upper-cased, is "FIM" or "AMO": the two that end a step list.
bool isEndKeyword(const std::string& keyword);
bool isWholeSampleKeyword(const std::string& keyword);

struct CollectionRecord {
    std::string collectionName;
    double collectionNumber = 0;
    std::string collectionComment;
};

struct SiteRecord {
    double siteNumber = 0;
    double day = 0, month = 0, year = 0;
    std::string latitudeDegrees;  // degree text: as written, with its sign and closing comma
    double latitudeMinutes = 0, latitudeSeconds = 0;
    std::string longitudeDegrees;
    double longitudeMinutes = 0, longitudeSeconds = 0;
    double siteValue1 = 0;
    float siteValue2 = 0;
};

struct BlockRecord {
    std::string blockName;
    double blockValue1 = 0;
    double blockWhole = 0;
    double blockMinutes = 0;
    double blockValue2 = 0, blockValue3 = 0, blockValue4 = 0, blockValue5 = 0;
};

struct SampleRecord {
    std::string sampleName;
    double sampleLength = 0, sampleVolume = 0;
    std::string sampleNote;
    std::string sampleTag;
    double sampleTagValue1 = 0, sampleTagValue2 = 0;
    std::string secondTag;
    double secondTagValue1 = 0, secondTagValue2 = 0;
};

struct StepRecord {
    std::string label;
    double declination = 0;
    float inclination = 0;
    double intensity = 0;
};

// The fields that follow the keyword of each kind, read from the file in their order.
CollectionRecord readCollectionRecord(TextFile& file);
SiteRecord readSiteRecord(TextFile& file);
BlockRecord readBlockRecord(TextFile& file);
SampleRecord readSampleRecord(TextFile& file);
StepRecord readStepRecord(TextFile& file);

// The tag that keeps a sample out of the catalogue: exactly "XXX".
bool isExcludedSample(const SampleRecord& sample);

// The middle part of a sample label: trimmedNumberText of the block name's numberValue.
// False when that number does not fit single precision (text is then left as it was).
bool blockNumberText(const std::string& blockName, std::string& text);

// The label of a sample: collectionName, the number text of the block name's leading number
// (block 07 gives 7, 12B gives 12, an empty name 0), "-", sampleName. PB, 012, 3A give PB12-3A.
// A block number beyond single precision stops the program with "Overflow".
std::string sampleLabel(const std::string& collectionName, const std::string& blockName,
                        const std::string& sampleName);

}  // namespace torvelim

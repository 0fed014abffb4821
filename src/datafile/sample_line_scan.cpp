// The quick scan of sample records: the shape of each field checked in one run over the line.
#include "datafile/sample_line_scan.h"

#include <cstring>

#include "datafile/records.h"

namespace torvelim {

namespace {

class PlainFields {
  public:
    PlainFields(std::string_view bytes, std::size_t at) : bytes_(bytes), at_(at) {}

    // A quoted text and the separator behind it.
    bool text(std::string_view& value) {
        if (at_ >= bytes_.size() || bytes_[at_] != '"') return false;
        std::size_t close = at_ + 1;
        for (; close < bytes_.size() && bytes_[close] != '"'; ++close)
            if (bytes_[close] == '\r' || bytes_[close] == '\n' || bytes_[close] == '\0')
                return false;
        if (close == bytes_.size()) return false;
        value = bytes_.substr(at_ + 1, close - at_ - 1);
        at_ = close + 1;
        return separator();
    }

    // A plain number and the separator behind it (the CR of the line end for the last).
    bool number(std::string_view& value, bool last) {
        const char* const begin = bytes_.data() + at_;
        const char* const behind = plainNumber(begin, bytes_.data() + bytes_.size());
        if (!behind || behind - begin > 300) return false;
        const auto stop = static_cast<std::size_t>(behind - bytes_.data());
        value = bytes_.substr(at_, stop - at_);
        at_ = stop;
        if (!last) return separator();
        // The CR, and the byte behind it that tells whether an LF belongs to the line end.
        if (at_ + 1 >= bytes_.size() || bytes_[at_] != '\r') return false;
        at_ += bytes_[at_ + 1] == '\n' ? 2 : 1;
        return true;
    }

    std::size_t at() const { return at_; }

  private:
    // One comma or one blank, and then the next field, which starts with neither.
    bool separator() {
        if (at_ + 1 >= bytes_.size() || (bytes_[at_] != ',' && bytes_[at_] != ' ')) return false;
        ++at_;
        return bytes_[at_] != ',' && bytes_[at_] != ' ';
    }

    std::string_view bytes_;
    std::size_t at_;
};

}  // namespace

bool scanPlainSampleLine(std::string_view bytes, PlainSampleLine& line) {
    std::size_t at;
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "AMO,", 4) == 0) {
        at = 4;
    } else if (bytes.size() >= 6 && std::memcmp(bytes.data(), "\"AMO\" ", 6) == 0) {
        at = 6;
    } else {
        return false;
    }
    // The fields in their order: t a text, n a number.
    constexpr const char fields[] = "tnnttnntnn";
    PlainFields scan(bytes, at);
    int texts = 0, numbers = 0;
    for (int field = 0; fields[field] != 0; ++field) {
        const bool ok = fields[field] == 't'
                            ? scan.text(line.texts[texts++])
                            : scan.number(line.numbers[numbers++], fields[field + 1] == 0);
        if (!ok) return false;
    }
    line.length = scan.at();
    return true;
}

}  // namespace torvelim

// Every file of the program is reached through a FileSystem, so that tests can make any open,
// write, flush, rename or delete fail on purpose.
#pragma once

namespace torvelim {

class FileSystem {
  public:
    virtual ~FileSystem() = default;
};

// The real file system of the machine.
FileSystem& systemFileSystem();

}  // namespace torvelim

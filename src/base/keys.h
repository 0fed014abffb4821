// Keys as readKey delivers them: one character, or a zero byte and a scan code.
#pragma once

#include <string>

namespace torvelim {

inline constexpr char enterCharacter = 13;

inline std::string scanKey(int scanCode) {
    return std::string{'\0', static_cast<char>(scanCode)};
}

inline const std::string keyEnter(1, enterCharacter);
inline const std::string keyUp = scanKey(72);
inline const std::string keyDown = scanKey(80);
inline const std::string keyLeft = scanKey(75);
inline const std::string keyRight = scanKey(77);
inline const std::string keyPageUp = scanKey(73);
inline const std::string keyPageDown = scanKey(81);
inline const std::string keyF1 = scanKey(59);

}  // namespace torvelim

#pragma once

// Every text the debug console shows, in one place so tests can name them.
namespace ConsoleTexts {

inline constexpr char kCaption[] = "Debug Console";
inline constexpr char kClear[] = "Clear";
inline constexpr char kScrollTop[] = "UP";
inline constexpr char kAutoScroll[] = "scroll";
inline constexpr char kEraseEeprom[] = "Erase E2P";
inline constexpr char kReadEeprom[] = "Read E2P";
inline constexpr char kI2cAddress50[] = "50";
inline constexpr char kI2cAddress51[] = "51";
inline constexpr char kEepromAddressLabel[] = "E2P addr";
inline constexpr char kSend[] = "Send";
inline constexpr char kSendAddress[] = "addr";
inline constexpr char kSendData[] = "data";
inline constexpr char kCalcCoeff[] = "Calc Coeff.";
inline constexpr char kQ[] = "1.41";
inline constexpr char kBoost[] = "0";

} // namespace ConsoleTexts

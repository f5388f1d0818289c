#pragma once

// The program's own texts, in one table. Every library may include this header; it holds
// constants only. Texts are UTF-8, the system's code page here; "&" marks a mnemonic letter.

// Captions of the message box's buttons.
inline constexpr char SMsgBoxYes[] = "&Да";
inline constexpr char SMsgBoxNo[] = "&Нет";
inline constexpr char SMsgBoxOK[] = "OK";
inline constexpr char SMsgBoxCancel[] = "Отмена";
inline constexpr char SMsgBoxAbort[] = "П&рервать";
inline constexpr char SMsgBoxRetry[] = "&Повторить";
inline constexpr char SMsgBoxIgnore[] = "Про&должить";

// Errors of the settings store; %s is the value's name.
inline constexpr char SRegInvalidDataType[] = "Invalid data type for '%s'";
inline constexpr char SRegSetDataFailed[] = "Failed to set data for '%s'";

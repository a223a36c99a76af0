#pragma once

#include <cstdint>

// The server product's own settings under the local machine's root, with their defaults.
inline constexpr char16_t kServerSettingsKey[] =
    u"software\\Quorvane\\Quorvane Messaging Server\\Server";
inline constexpr char16_t kInstallationSettingsKey[] =
    u"software\\Quorvane\\Quorvane Messaging Server\\Installation";

// "SyncTimeout" (seconds) in milliseconds, or 0.
uint32_t GetSyncTimeout();
// "AuthTimeout" (seconds) in milliseconds, or 120,000.
uint32_t GetAuthTimeout();
// "Mode" of the installation, or 0.
uint32_t GetInstallationMode();
// Whether the installation found a groupware product of that kind; false when unknown.
bool IsNotesDetected();
bool IsExchangeDetected();

#pragma once

#include <string>

#include "zmprov/engine/provider/hdci_interface.h"

namespace zm {

// The external encryption provider: a plug-in library with the HDCI entry points, or a table of
// them that a program lends. It is bound once per process; while bound, every database started
// seals its pages with the provider's block encrypter (when it has one) and hashes user
// passwords with its password hasher (when it has one). Its streams, when it has both stream
// getters, are lent to the TLS layer as TLS type 1. Everything here runs under the engine lock
// and reports through the current SQLCA; the provider goes with the last engine user.

// The entry points of a provider. Absent ones are null.
struct ExternalProviderEntries {
  HdciGetVersion version = nullptr;
  HdciGetEnvIface environment = nullptr;
  HdciGetErrorIface error = nullptr;
  HdciGetBlockEncrypterIface block_encrypter = nullptr;
  HdciGetBlockEncrypterSessionIface block_session = nullptr;
  HdciGetPasswordHasherIface password_hasher = nullptr;
  HdciGetStreamIface stream = nullptr;
  HdciGetStreamConnIface stream_connection = nullptr;
};

// The names under which a library exports them.
inline constexpr const char* kHdciGetVersionName = "HDCIGetVersion";
inline constexpr const char* kHdciGetEnvIfaceName = "HDCIGetEnvIface";
inline constexpr const char* kHdciGetErrorIfaceName = "HDCIGetErrorIface";
inline constexpr const char* kHdciGetBlockEncrypterIfaceName = "HDCIGetBlockEncrypterIface";
inline constexpr const char* kHdciGetBlockEncrypterSessionIfaceName =
    "HDCIGetBlockEncrypterSessionIface";
inline constexpr const char* kHdciGetPasswordHasherIfaceName = "HDCIGetPasswordHasherIface";
inline constexpr const char* kHdciGetStreamIfaceName = "HDCIGetStreamIface";
inline constexpr const char* kHdciGetStreamConnIfaceName = "HDCIGetStreamConnIface";

// How the synchronization layer takes the provider's streams. The layer that holds both the
// engine and the stream factory installs them; without them the streams are only flagged.
struct ExternalStreamHooks {
  // Fills the factory's interface records of TLS type 1 from the getters.
  void (*install)(const ExternalProviderEntries& entries) = nullptr;
  // Hands the provider's environment to the factory for TLS type 1 (null takes it back).
  void (*set_environment)(void* environment) = nullptr;
  // Takes back what install and set_environment gave, before the provider goes.
  void (*withdraw)() = nullptr;
};
void SetExternalStreamHooks(const ExternalStreamHooks& hooks);

// Loads the library once (-620 with the name) and binds its entry points. A provider already
// bound stays; the call then succeeds.
bool LoadExternalEncryptionProvider(const std::string& library);
// Binds the entry points: the version must be 1.10 (-1740 with the library); the environment
// and error getters are required (-621 with the entry and the library); the block-encrypter
// pair and the stream pair are optional as pairs (one of a pair alone is -621 naming the other).
bool BindExternalEncryptionProvider(const ExternalProviderEntries& entries,
                                    const std::string& library);
// Creates the provider's environment from an option text (null: no parameters); -895 with the
// provider's message when it refuses. An environment made already stays.
bool ConfigureEncryptionProvider(const char* option_text);
bool CreateEncryptionEnvironment(const HdciParm* parms);
// Destroys the environment and lets the library go. Runs when the last engine user leaves.
void UnloadExternalEncryptionProvider();

// What a database's page encryption and user hashing need of the bound provider.
bool ExternalProviderBound();
bool ExternalBlockEncrypterAvailable();
bool ExternalPasswordHasherAvailable();
bool ExternalStreamsAvailable();
const HdciBlockEncrypterIface& ExternalBlockEncrypter();
const HdciBlockEncrypterSessionIface& ExternalBlockSession();
const HdciPasswordHasherIface& ExternalPasswordHasher();
const HdciErrorIface& ExternalErrorIface();
// The environment, created without parameters when there is none yet; null with the status
// recorded when it cannot be made.
void* ExternalEnvironment();
// The library's name, for messages.
const std::string& ExternalProviderName();

}  // namespace zm

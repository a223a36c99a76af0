#include <iterator>
#include <new>
#include <optional>

#include "zmprov/engine/collation/db_charset.h"
#include "zmprov/engine/error/narrow_to_wide.h"
#include "zmprov/sync/transfer/file_transfer.h"

namespace zm::sync {
namespace {

// The interface's stream kinds by number; any other number is TCP/IP.
constexpr const char16_t* kStreamKinds[] = {u"TCPIP", u"HTTP", u"HTTPS", u"TLS"};
constexpr size_t kAnsiBytesPerUnit = 4;

// UTF-16 text in the ANSI code page; nullopt when it does not convert.
std::optional<std::string> ToAnsi(const std::u16string& text) {
  if (text.empty()) return std::string();
  std::string out(text.size() * kAnsiBytesPerUnit + 1, '\0');
  size_t consumed = 0;
  const size_t n = WideToAnsiBuf(reinterpret_cast<uint8_t*>(out.data()), out.size(), text.data(),
                                 static_cast<uint32_t>(text.size()), false, &consumed);
  if (consumed != text.size()) return std::nullopt;
  out.resize(n);
  return out;
}

std::u16string Widen(const std::string& text) {
  std::u16string out(text.size() + 1, u'\0');
  const size_t needed = NarrowToWideBounded(text, out);
  out.resize(std::min(needed, text.size()));
  return out.substr(0, kErrorParameterChars);
}

std::u16string Copy(const char16_t* text) { return text != nullptr ? text : u""; }

// Fills the request from the interface's arguments and runs it.
bool RunNative(const NativeFileTransferArguments& arguments,
               const NativeFileTransferListener& listener, WideFileTransferRequest& request) {
  if (!request.Init()) {
    request.stream_error = static_cast<uint16_t>(StreamCode::kNoMemory);
    return false;
  }
  request.file_name = Copy(arguments.file_name);
  request.local_folder = Copy(arguments.local_folder);
  request.local_file_name = Copy(arguments.local_file_name);
  const uint16_t kind = arguments.stream_kind;
  request.stream_type = kStreamKinds[kind < std::size(kStreamKinds) ? kind : 0];
  request.stream_parameters = Copy(arguments.stream_parameters);
  request.user_name = Copy(arguments.user_name);
  request.remote_key = Copy(arguments.remote_key);
  request.password = Copy(arguments.password);
  request.version = Copy(arguments.version);
  request.resume = arguments.resume ? 1 : 0;
  for (uint8_t i = 0; i < arguments.authentication_parameter_count; ++i) {
    request.authentication_parameters.push_back(Copy(arguments.authentication_parameters[i]));
  }
  request.observer = listener.observer;
  request.observer_data = listener.observer_data;
  return RunFileTransferWide(
      request, arguments.download ? TransferDirection::kDownload : TransferDirection::kUpload);
}

}  // namespace

bool RunFileTransferWide(WideFileTransferRequest& request, TransferDirection direction) {
  FileTransferRequest narrow;
  narrow.observer = request.observer;
  narrow.observer_data = request.observer_data;
  narrow.resume = request.resume;
  narrow.stream_context = std::move(request.stream_context);
  bool converted = true;
  const auto convert = [&converted](const std::u16string& from, std::string& to) {
    std::optional<std::string> text = ToAnsi(from);
    if (!text) converted = false;
    to = text.value_or(std::string());
  };
  convert(request.file_name, narrow.file_name);
  convert(request.local_folder, narrow.local_folder);
  convert(request.local_file_name, narrow.local_file_name);
  convert(request.key, narrow.key);
  convert(request.stream_type, narrow.stream_type);
  convert(request.stream_parameters, narrow.stream_parameters);
  convert(request.user_name, narrow.user_name);
  convert(request.remote_key, narrow.remote_key);
  convert(request.password, narrow.password);
  convert(request.version, narrow.version);
  for (const std::u16string& parameter : request.authentication_parameters) {
    narrow.authentication_parameters.emplace_back();
    convert(parameter, narrow.authentication_parameters.back());
  }
  bool ok = false;
  if (converted) {
    ok = RunFileTransfer(narrow, direction);
  } else {
    StreamErrorInfo error;
    error.SetNumber(StreamCode::kHttpState, 0, kTransferTextConversion);
    narrow.stream_error = error.Code();
    narrow.error_parameters = error.Joined();
  }
  request.stream_context = std::move(narrow.stream_context);
  request.file_transferred = narrow.file_transferred;
  request.authentication_status = narrow.authentication_status;
  request.authentication_value = narrow.authentication_value;
  request.server_value = narrow.server_value;
  request.stream_error = narrow.stream_error;
  request.system_error = narrow.system_error;
  request.error_parameters = Widen(narrow.error_parameters);
  std::fill(narrow.password.begin(), narrow.password.end(), '\0');
  return ok;
}

int32_t NativeFileTransfer(const NativeFileTransferArguments& arguments,
                           NativeFileTransferResult& result,
                           const NativeFileTransferListener& listener) {
  WideFileTransferRequest request;
  bool ok = false;
  try {
    ok = RunNative(arguments, listener, request);
  } catch (const std::bad_alloc&) {
    // Nothing may leave the interface as an exception: memory is the transfer's stream error.
    ok = false;
    request.stream_error = static_cast<uint16_t>(StreamCode::kNoMemory);
  }
  if (listener.terminate != nullptr) listener.terminate(listener.observer_data);
  result.server_value = request.server_value;
  result.authentication_status = request.authentication_status;
  result.authentication_value = request.authentication_value;
  result.file_transferred = request.file_transferred != 0 ? 1 : 0;
  result.stream_error = request.stream_error;
  result.system_error = request.system_error;
  std::fill(request.password.begin(), request.password.end(), u'\0');
  request.Free();
  return ok ? 1 : 0;
}

}  // namespace zm::sync

#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "zmprov/engine/options/option_list.h"
#include "zmprov/sync/deploy/deploy_writer.h"
#include "zmprov/sync/stream/record_stream.h"
#include "zmprov/sync/transfer/file_transfer.h"
#include "zmprov/sync/transfer/local_source.h"

namespace zm::sync {

// One run of a file transfer: checks the request, prepares the local files, connects, holds
// the conversation and puts the outcome into the request. Lives on the caller's stack.
class TransferSession {
 public:
  TransferSession(FileTransferRequest& request, TransferDirection direction);
  bool Run();

 private:
  bool CheckRequest();
  bool PrepareLocalFiles();
  bool PrepareDownload();
  bool Connect();
  void Converse();
  bool WriteHello(bool first);
  bool ReadServerHello();
  bool WriteRequest();
  bool HandleAnswers();
  bool HandleRecord();
  bool FinishConversation();
  bool NextTransferRecord();
  bool ReadLoginResult(bool long_form);
  bool ResumeUpload();
  bool SendFile(uint64_t offset);
  bool ReceiveFile();
  bool ReceiveData(uint64_t size, bool append);
  bool OpenTemporaryFile(bool append);
  bool WritePiece(std::span<const std::byte> piece);
  bool CloseTemporaryFile(bool complete);
  bool MoveIntoPlace();
  void Finish();

  bool ReadU8(uint8_t& value);
  bool ReadU16(uint16_t& value);
  bool ReadU32(uint32_t& value);
  bool ReadU64(uint64_t& value);
  bool ReadExactly(std::span<std::byte> out);

  void Notify(bool force);
  bool Cancelled();
  static bool Poll(void* context);
  const char* Key() const;

  FileTransferRequest& request_;
  TransferDirection direction_;
  StreamErrorInfo error_;
  AllocatorCallbacks callbacks_;
  OptionList options_;
  std::unique_ptr<StreamStack> stack_;
  RecordStream records_;
  FileTransferStatus status_;

  std::string local_path_;
  std::string temp_path_;
  uint64_t local_size_ = 0;
  // What a download reported that it holds, and whether that was the temporary file.
  uint64_t reported_size_ = 0;
  bool reported_partial_ = false;
  Md5Digest digest_{};
  uint32_t timeout_ = 0;
  bool reduce_observer_calls_ = true;
  bool data_sent_ = false;
  bool data_received_ = false;
  uint16_t awaited_id_ = 0;
  std::optional<std::chrono::steady_clock::time_point> last_notify_;

  std::unique_ptr<PlainFile> temp_file_;
  std::unique_ptr<DeployWriter> deploy_writer_;
  uint64_t write_position_ = 0;
};

}  // namespace zm::sync

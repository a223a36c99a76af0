#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vexa/core/datetime/compact_date_time.h"
#include "vexa/core/list/locked_list.h"
#include "vexa/core/param/binary.h"
#include "vexa/core/param/type_codes.h"
#include "vexa/core/recordset/recordset.h"
#include "vexa/core/stream/stream_wrapper.h"
#include "vexa/core/text/vo_string.h"

namespace vo {

class CvoParams;

// Kinds of a parameter: the second byte of its head.
enum ParamKind : int32_t {
  kKindInput = 0,
  kKindOutput = 1,
  kKindSent = 2,
  kKindSpecial3 = 3,
  kKindSpecial4 = 4,
  kKindRequestId = 5,
};

// Call types that decide how a list is read.
enum CallType : int32_t {
  kCallTypeReplay = 108,
  kCallTypePoll = 134,
  kCallTypeQueued = 135,
};

// Write states of one parameter: head pending, value pending, recordset rows, done.
enum ParamWriteState : int32_t {
  kWriteHead = 0,
  kWriteValue = 1,
  kWriteRows = 2,
  kWriteDone = 3,
};

// The list code that every list of the library uses.
inline constexpr uint16_t kDefaultListCode = 4;
// No value may be larger.
inline constexpr uint64_t kMaxParamBytes = 536870912;

// A named, typed call parameter. Scalars are kept in host order; strings as UTF-16 with their
// terminator counted in the length. Failures are raised in the thread's error record.
class CvoParam {
 public:
  CvoParam(CvoParams* owner, uint16_t list_code) : list_code_(list_code), owner_(owner) {}
  ~CvoParam();
  CvoParam(const CvoParam&) = delete;
  CvoParam& operator=(const CvoParam&) = delete;

  const std::u16string& name() const { return name_; }
  void set_name(std::u16string name) { name_ = std::move(name); }
  int32_t type() const { return type_; }
  int32_t kind() const { return kind_; }
  void set_kind(int32_t kind) { kind_ = kind; }
  void set_connection(ParamConnection* connection) { connection_ = connection; }
  uint16_t list_code() const { return list_code_; }
  // The value bytes as held (host order).
  const std::vector<uint8_t>& value() const { return value_; }
  const std::u16string& cookie() const { return cookie_; }

  void SetString(const char16_t* text);
  void SetBoolean(bool value);
  void SetFloat(float value);
  void SetDouble(double value);
  void SetInt(int32_t value);
  void SetInt16(int16_t value);
  void SetNumber32(uint32_t value);
  void SetNumber16(uint16_t value);
  void SetInt64(uint32_t low, uint32_t high);
  void SetDateTime(const CvoDateTime& value);
  void SetBinary(const uint8_t* bytes, size_t n);
  void SetBinaryStream(std::unique_ptr<KrStream> stream);
  // Not owned: the caller keeps the recordset alive while the parameter holds it.
  void SetRecordset(CvoRecordset* recordset);
  void SetChunkedStream(std::unique_ptr<VoBinaryStreamReader> source);
  void SetStreamedReference(const char16_t* text);
  // A value held on the server: its size and cookie (code 23).
  void SetCookie(std::u16string cookie, uint32_t size);
  // An array of an element code: the elements in host order (14 bytes for date records).
  void SetArray(int32_t element_code, std::vector<uint8_t> elements);

  std::unique_ptr<VoBinaryStreamReader> TakeChunkSource() { return std::move(source_); }
  bool HasStream() const { return stream_ != nullptr; }

  void GetString(CvoString* target);
  std::optional<std::u16string> GetStringCopy();
  bool GetBoolean();
  int32_t GetInt();
  void GetDateTime(CvoDateTime* target);
  // Codes 6 and the byte-like arrays; code 24 gives the length alone (and no bytes).
  std::vector<uint8_t> GetBinaryBytes(uint32_t* length);
  void GetBinary(CvoBinary* binary);
  void GetRecordset(CvoRecordset* target);

  // One step of writing; `state` starts at kWriteHead and ends at kWriteDone.
  int32_t Write(CvoStreamWrapper* wrapper, int32_t* state);
  // Reads the value; the head (3 bytes) and name, when given, were read already.
  int32_t Read(CvoStreamWrapper* wrapper, const uint8_t* head, const std::u16string* name);

 private:
  void Reset(int32_t type);
  bool CheckType(int32_t expected_code);
  int32_t WriteHead(CvoStreamWrapper* wrapper, int32_t* state);
  int32_t WriteValueStep(CvoStreamWrapper* wrapper, int32_t* state);
  int32_t ReadChunked(CvoStreamWrapper* wrapper);
  // Lets go of the chunk source, and of the file that a received chunked value was kept in.
  void DropChunkSource();
  std::u16string Text() const;
  template <typename T>
  void SetScalar(int32_t code, T value);
  template <typename T>
  T GetScalar(int32_t code);

  uint16_t list_code_;
  std::u16string name_;
  int32_t type_ = kCodeNoValue;
  int32_t kind_ = kKindOutput;
  std::vector<uint8_t> value_;
  // The announced size of a code-23 or code-24 value.
  uint32_t size_ = 0;
  CvoRecordset* recordset_ = nullptr;
  std::unique_ptr<CvoRecordset> owned_recordset_;
  std::unique_ptr<KrStream> stream_;
  std::unique_ptr<VoBinaryStreamReader> source_;
  std::vector<uint8_t> transfer_;
  uint64_t stream_written_ = 0;
  ParamConnection* connection_ = nullptr;
  std::u16string cookie_;
  CvoParams* owner_;
  // A chunked value that arrived from a stream without a file is kept in a file of its own.
  std::u16string spool_path_;
};

// A parameter list and its wire form: the parameters one after another (the count travels
// elsewhere). One thread uses a list at a time; the list itself locks each operation.
class CvoParams {
 public:
  explicit CvoParams(uint16_t list_code = kDefaultListCode);

  CvoParam* AddParam();
  int32_t GetCount(bool sent_only = false);
  CvoParam* GetAt(int32_t index);
  void RemoveAt(int32_t index);
  // The first parameter whose name equals `name` ignoring case; raises 1304 when asked.
  CvoParam* Find(std::u16string_view name, bool report);
  void Clear();

  void SetRequestId(CvoParam* p) { request_id_ = p; }
  CvoParam* sent() const { return sent_; }
  CvoParam* special3() const { return special3_; }
  CvoParam* special4() const { return special4_; }
  CvoParam* request_id() const { return request_id_; }
  void set_connection(ParamConnection* connection) { connection_ = connection; }

  // Writes every parameter (in send mode only kinds 0, 2 and 5) and stops at the first
  // failure, which it returns and leaves in the thread's error record.
  int32_t Write(CvoStreamWrapper* wrapper, bool send_mode);
  int32_t Read(CvoStreamWrapper* wrapper, int32_t count, int32_t call_type);
  int32_t WriteToBinary(CvoBinary* binary, bool send_mode);
  int32_t ReadFromBinary(CvoBinary* binary, int32_t count, int32_t call_type);

 private:
  CvoList<CvoParam> list_;
  CvoParam* sent_ = nullptr;
  CvoParam* request_id_ = nullptr;
  CvoParam* special3_ = nullptr;
  CvoParam* special4_ = nullptr;
  uint16_t list_code_;
  ParamConnection* connection_ = nullptr;
};

}  // namespace vo

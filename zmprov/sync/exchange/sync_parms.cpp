#include "zmprov/sync/exchange/sync_parms.h"

#include <algorithm>
#include <array>

#include "platform/text/ascii.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/params/db_parameters.h"

namespace zm::sync {
namespace {

constexpr std::array<const char*, kSyncKeywordCount> kKeywords = {
    "CheckpointStore",    "ContinueDownload",    "Stream",
    "DisableConcurrency", "DownloadOnly",        "TidewirePwd",
    "TidewireUid",        "NewTidewirePwd",      "ScriptVersion",
    "SendColumnNames",    "SendDownloadACK",     "TableOrder",
    "UploadOnly",         "Publications",        "Ping",
    "AuthParms",          "KeepPartialDownload", "AllowDownloadDupRows"};

constexpr size_t kMaxAuthParms = 255;
constexpr std::string_view kAuthSeparators = " ,\t";
constexpr char kApostrophe = '\'';
constexpr char kDoubleQuote = '"';
constexpr char kDot = '.';

using K = SyncKeyword;

void RaiseProfileError(std::string_view profile, std::string_view keyword) {
  SetErrorStrLen2(SqlCode::kSyncProfileInvalid, profile.data(),
                  static_cast<uint32_t>(profile.size()), keyword.data(),
                  static_cast<uint32_t>(keyword.size()));
}

bool ParseText(OptionList& list, std::string_view text) {
  const OptionResult result = list.Parse(text);
  if (result == OptionResult::kOk) return true;
  if (result == OptionResult::kNoMemory) {
    SetError(SqlCode::kOutOfMemory);
  } else {
    SetErrorStrLen(SqlCode::kBadParameterList, text.data(), static_cast<uint32_t>(text.size()));
  }
  return false;
}

OptionNode* Find(OptionList& list, SyncKeyword k) {
  return list.LastMatch(SyncParmKeyword(k), OptionList::kMarkRead);
}

uint8_t BoolOf(const OptionNode* node) {
  bool value = false;
  if (node->GetBool(value) != OptionResult::kOk) return 0;
  return value ? 1 : 0;
}

// key=value with the quote that makes it read back, or nullopt.
std::optional<std::string> Item(std::string_view key, std::string_view value) {
  const std::optional<char> quote = QuoteForAppending(key, value);
  if (!quote.has_value()) return std::nullopt;
  std::string item(key);
  item += '=';
  if (*quote != 0) item += *quote;
  item += value;
  if (*quote != 0) item += *quote;
  return item;
}

bool TokenIsPlain(std::string_view token) {
  return !token.empty() && token.find_first_of(" ,\t'\"") == std::string_view::npos;
}

// The AuthParms value whose tokens split back into exactly these.
std::optional<std::string> JoinAuthParms(const SyncInfoRecord& record) {
  std::vector<std::string> tokens;
  std::string joined;
  for (uint8_t i = 0; i < record.auth_parm_count; ++i) {
    const std::string token = record.auth_parms[i] == nullptr ? "" : record.auth_parms[i];
    if (i != 0) joined += ',';
    if (TokenIsPlain(token)) {
      joined += token;
    } else if (token.find(kApostrophe) == std::string::npos) {
      joined += kApostrophe + token + kApostrophe;
    } else if (token.find(kDoubleQuote) == std::string::npos) {
      joined += kDoubleQuote + token + kDoubleQuote;
    } else {
      return std::nullopt;
    }
    tokens.push_back(token);
  }
  const std::optional<std::vector<std::string>> back = SplitAuthParms(joined);
  if (!back.has_value() || *back != tokens) return std::nullopt;
  return joined;
}

bool StreamReadsBack(const std::string& item, std::string_view word, std::string_view parms) {
  OptionList list;
  if (list.Parse(item) != OptionResult::kOk || list.Count() != 1) return false;
  std::string_view before;
  std::string_view inside;
  if (list.Nodes()[0]->ReadBracketedValue(before, inside) != OptionResult::kOk) return false;
  return before == word && inside == parms;
}

}  // namespace

const char* SyncParmKeyword(int index) {
  if (index < 0 || index >= kSyncKeywordCount) return nullptr;
  return kKeywords[static_cast<size_t>(index)];
}

std::optional<std::vector<std::string>> SplitAuthParms(std::string_view value) {
  std::vector<std::string> tokens;
  size_t at = 0;
  while (true) {
    while (at < value.size() && kAuthSeparators.find(value[at]) != std::string_view::npos) ++at;
    if (at == value.size()) break;
    std::string token;
    const char c = value[at];
    if (c == kApostrophe || c == kDoubleQuote) {
      const size_t close = value.find(c, at + 1);
      if (close == std::string_view::npos) return std::nullopt;
      token = std::string(value.substr(at + 1, close - at - 1));
      at = close + 1;
      if (at < value.size() && kAuthSeparators.find(value[at]) == std::string_view::npos) {
        return std::nullopt;
      }
    } else {
      const size_t end = std::min(value.find_first_of(kAuthSeparators, at), value.size());
      token = std::string(value.substr(at, end - at));
      if (token.find_first_of("'\"") != std::string::npos) return std::nullopt;
      at = end;
    }
    if (tokens.size() == kMaxAuthParms) return std::nullopt;
    tokens.push_back(std::move(token));
  }
  return tokens;
}

std::unique_ptr<ParsedSyncParms> SyncParmsToRecord(std::string_view profile_name,
                                                   std::string_view text) {
  auto parsed = std::make_unique<ParsedSyncParms>();
  if (!ParseText(parsed->list, text)) return nullptr;
  SyncInfoRecord& r = parsed->record;
  SyncInfoInit(r);
  OptionList& list = parsed->list;
  const std::pair<K, const char**> texts[] = {{K::kUserName, &r.user_name},
                                              {K::kPassword, &r.password},
                                              {K::kNewPassword, &r.new_password},
                                              {K::kScriptVersion, &r.script_version},
                                              {K::kPublications, &r.publications}};
  for (const auto& [k, field] : texts) {
    if (const OptionNode* node = Find(list, k)) *field = node->Value().c_str();
  }
  const std::pair<K, uint8_t*> flags[] = {{K::kUploadOnly, &r.upload_only},
                                          {K::kDownloadOnly, &r.download_only},
                                          {K::kSendDownloadAck, &r.send_download_ack},
                                          {K::kSendColumnNames, &r.send_column_names},
                                          {K::kPing, &r.ping},
                                          {K::kKeepPartialDownload, &r.keep_partial_download},
                                          {K::kContinueDownload, &r.continue_download}};
  for (const auto& [k, field] : flags) {
    if (const OptionNode* node = Find(list, k)) *field = BoolOf(node);
  }
  std::string additional;
  for (K k :
       {K::kAllowDownloadDupRows, K::kCheckpointStore, K::kDisableConcurrency, K::kTableOrder}) {
    const OptionNode* node = Find(list, k);
    if (node == nullptr || node->Value().empty()) continue;
    // A value holding a separator is quoted, so that the parameters parse as they were given.
    const std::optional<std::string> item = Item(SyncParmKeyword(k), node->Value());
    if (!item.has_value()) {
      RaiseProfileError(profile_name, SyncParmKeyword(k));
      return nullptr;
    }
    additional += *item + ';';
  }
  if (!additional.empty()) {
    parsed->additional = std::move(additional);
    r.additional_parms = parsed->additional->c_str();
  }
  if (const OptionNode* node = Find(list, K::kAuthParms)) {
    std::optional<std::vector<std::string>> tokens = SplitAuthParms(node->Value());
    if (!tokens.has_value()) {
      RaiseProfileError(profile_name, SyncParmKeyword(K::kAuthParms));
      return nullptr;
    }
    parsed->auth_tokens = std::move(*tokens);
    for (const std::string& token : parsed->auth_tokens) {
      parsed->auth_pointers.push_back(token.c_str());
    }
    r.auth_parm_count = static_cast<uint8_t>(parsed->auth_pointers.size());
    r.auth_parms = parsed->auth_pointers.empty() ? nullptr : parsed->auth_pointers.data();
  }
  if (OptionNode* node = Find(list, K::kStream)) {
    std::string_view word;
    std::string_view inside;
    const OptionResult split = node->ReadBracketedValue(word, inside);
    if (split == OptionResult::kNotFound) {
      parsed->stream_word = node->Value();
      r.stream = parsed->stream_word.c_str();
    } else if (split == OptionResult::kOk) {
      parsed->stream_word = std::string(word);
      parsed->stream_parms = std::string(inside);
      r.stream = parsed->stream_word.c_str();
      r.stream_parms = parsed->stream_parms.c_str();
    } else {
      RaiseProfileError(profile_name, SyncParmKeyword(K::kStream));
      return nullptr;
    }
  }
  if (const OptionNode* unread = list.FirstFlagged(OptionNode::kUnread)) {
    RaiseProfileError(profile_name, unread->KeyAsWritten());
    return nullptr;
  }
  return parsed;
}

bool SyncParmsValidate(std::string_view profile_name, std::string_view text) {
  return SyncParmsToRecord(profile_name, text) != nullptr;
}

std::optional<std::string> SyncParmsBuildString(const SyncInfoRecord& r) {
  std::string out;
  bool failed = false;
  const auto add = [&](K k, std::string_view value) {
    if (failed) return;
    const std::optional<std::string> item = Item(SyncParmKeyword(k), value);
    if (!item.has_value()) {
      SetErrorStr(SqlCode::kSyncInfoInvalid, SyncParmKeyword(k));
      failed = true;
      return;
    }
    out += *item + ';';
  };
  const std::pair<K, const char*> texts[] = {{K::kUserName, r.user_name},
                                             {K::kPassword, r.password},
                                             {K::kNewPassword, r.new_password},
                                             {K::kScriptVersion, r.script_version},
                                             {K::kPublications, r.publications}};
  for (const auto& [k, value] : texts) {
    if (value != nullptr && *value != '\0') add(k, value);
  }
  for (const auto& [k, flag] : {std::pair{K::kUploadOnly, r.upload_only},
                                {K::kDownloadOnly, r.download_only},
                                {K::kSendDownloadAck, r.send_download_ack}}) {
    if (flag != 0) add(k, "1");
  }
  if (r.send_column_names != 1) add(K::kSendColumnNames, r.send_column_names == 0 ? "0" : "1");
  for (const auto& [k, flag] : {std::pair{K::kPing, r.ping},
                                {K::kKeepPartialDownload, r.keep_partial_download},
                                {K::kContinueDownload, r.continue_download}}) {
    if (flag != 0) add(k, "1");
  }
  const std::string_view word = r.stream == nullptr ? "" : r.stream;
  if (r.stream_parms != nullptr && !failed) {
    std::string item = std::string(SyncParmKeyword(K::kStream)) + "=" + std::string(word) + "{" +
                       r.stream_parms + "}";
    if (!StreamReadsBack(item, word, r.stream_parms)) {
      SetErrorStr(SqlCode::kSyncInfoInvalid, SyncParmKeyword(K::kStream));
      failed = true;
    } else {
      out += item + ';';
    }
  } else if (!word.empty()) {
    add(K::kStream, word);
  }
  if (r.auth_parm_count != 0 && !failed) {
    const std::optional<std::string> joined = JoinAuthParms(r);
    if (!joined.has_value()) {
      SetErrorStr(SqlCode::kSyncInfoInvalid, SyncParmKeyword(K::kAuthParms));
      failed = true;
    } else {
      add(K::kAuthParms, *joined);
    }
  }
  if (r.additional_parms != nullptr && !failed) {
    out += r.additional_parms;
    out += ';';
  }
  if (failed) {
    std::fill(out.begin(), out.end(), '\0');
    return std::nullopt;
  }
  return out;
}

namespace {

struct Entry {
  std::string key;
  std::string value;
  char quote = 0;
};

std::vector<Entry> EntriesOf(const OptionList& list) {
  std::vector<Entry> entries;
  for (const auto& node : list.Nodes()) {
    const char quote = (node->flags() & OptionNode::kQuoted) ? node->quote() : '\0';
    entries.push_back({node->KeyAsWritten(), node->Value(), quote});
  }
  return entries;
}

bool SameKey(std::string_view a, std::string_view b) {
  return platform::AsciiEqualsIgnoringCase(a, b);
}

std::string TextOf(const std::vector<Entry>& entries) {
  std::string text;
  for (const Entry& e : entries) {
    const std::optional<char> quote =
        e.quote != 0 ? std::optional<char>(e.quote) : QuoteForAppending(e.key, e.value);
    const char q = quote.value_or('\0');
    text += e.key + "=";
    if (q != 0) text += q;
    text += e.value;
    if (q != 0) text += q;
    text += ';';
  }
  return text;
}

// Splits a value into the word and its bracketed list; false when it has no list.
bool SplitWord(const std::string& value, std::string& word, std::string& inside) {
  OptionNode node("k", value, 0);
  std::string_view w;
  std::string_view in;
  if (node.ReadBracketedValue(w, in) != OptionResult::kOk) return false;
  word = std::string(w);
  inside = std::string(in);
  return true;
}

bool MergeEntries(std::string_view profile, std::vector<Entry>& base,
                  const std::vector<Entry>& merge) {
  std::vector<bool> consumed(merge.size(), false);
  for (size_t m = 0; m < merge.size(); ++m) {
    if (consumed[m]) continue;
    const std::string& key = merge[m].key;
    const size_t dot = key.find(kDot);
    if (dot != std::string::npos) {
      consumed[m] = true;
      const std::string prefix = key.substr(0, dot);
      auto it = std::find_if(base.begin(), base.end(),
                             [&](const Entry& e) { return SameKey(e.key, prefix); });
      if (it == base.end()) {
        RaiseProfileError(profile, key);
        return false;
      }
      std::vector<Entry> inner_merge{{key.substr(dot + 1), merge[m].value, merge[m].quote}};
      std::string word;
      std::string inside;
      std::vector<Entry> inner;
      if (SplitWord(it->value, word, inside)) {
        OptionList list;
        if (!ParseText(list, inside)) return false;
        inner = EntriesOf(list);
      } else {
        word = it->value;
      }
      if (!MergeEntries(profile, inner, inner_merge)) return false;
      std::string text = TextOf(inner);
      if (!text.empty()) text.pop_back();
      it->value = std::move(word);
      it->value += '{';
      it->value += text;
      it->value += '}';
      it->quote = 0;
      continue;
    }
    std::vector<Entry> same;
    for (size_t n = m; n < merge.size(); ++n) {
      if (!consumed[n] && SameKey(merge[n].key, key)) {
        consumed[n] = true;
        same.push_back(merge[n]);
      }
    }
    const bool empty = merge[m].value.empty();
    auto it =
        std::find_if(base.begin(), base.end(), [&](const Entry& e) { return SameKey(e.key, key); });
    if (it != base.end()) {
      it = base.erase(it);
      if (!empty) base.insert(it, same.begin(), same.end());
    } else if (!empty) {
      base.insert(base.end(), same.begin(), same.end());
    }
  }
  return true;
}

}  // namespace

bool MergeSyncParms(std::string_view profile_name, std::string& text, std::string_view merge_text) {
  OptionList base_list;
  OptionList merge_list;
  if (!ParseText(base_list, text) || !ParseText(merge_list, merge_text)) return false;
  std::vector<Entry> base = EntriesOf(base_list);
  if (!MergeEntries(profile_name, base, EntriesOf(merge_list))) return false;
  text = TextOf(base);
  return true;
}

bool SyncParmsLoad(SyncSettings& settings, const char* additional_parms) {
  settings = SyncSettings{};
  if (additional_parms == nullptr) return true;
  OptionList list;
  if (list.Parse(additional_parms) != OptionResult::kOk) return false;
  for (const auto& [k, field] :
       {std::pair{K::kAllowDownloadDupRows, &settings.allow_download_dup_rows},
        {K::kCheckpointStore, &settings.checkpoint_store},
        {K::kDisableConcurrency, &settings.disable_concurrency}}) {
    if (const OptionNode* node = Find(list, k)) *field = BoolOf(node);
  }
  if (const OptionNode* node = Find(list, K::kTableOrder)) settings.table_order = node->Value();
  ReportUnusedParms(list);
  return !ErrorPending();
}

}  // namespace zm::sync

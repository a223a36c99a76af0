#pragma once

// The names of the messaging server database's tables and columns. Statements take every
// name from here; each table is a namespace holding its name (TABLE) and its columns in order.
// Only fourteen tables are used here; the others belong to other server modules.

namespace com_Telmora_Corrowin_dblayer::schema {

namespace CFG_IDS {
inline constexpr char16_t TABLE[] = u"CFG_IDS";
inline constexpr char16_t CONFIG_ID[] = u"CONFIG_ID";
inline constexpr char16_t TEMPLATE_ID[] = u"TEMPLATE_ID";
inline constexpr char16_t DEVICE_ID[] = u"DEVICE_ID";
inline constexpr char16_t LAST_UPD_DT[] = u"LAST_UPD_DT";
inline constexpr char16_t PARENT_TEMPLATE_ID[] = u"PARENT_TEMPLATE_ID";
}  // namespace CFG_IDS

namespace CFG_PROP_VALUES {
inline constexpr char16_t TABLE[] = u"CFG_PROP_VALUES";
inline constexpr char16_t PROP_ID[] = u"PROP_ID";
inline constexpr char16_t CONFIG_ID[] = u"CONFIG_ID";
inline constexpr char16_t PROP_VALUE[] = u"PROP_VALUE";
inline constexpr char16_t LAST_UPD_DT[] = u"LAST_UPD_DT";
inline constexpr char16_t DISPLAY_MODE[] = u"DISPLAY_MODE";
}  // namespace CFG_PROP_VALUES

namespace CFG_PROP_DEFS {
inline constexpr char16_t TABLE[] = u"CFG_PROP_DEFS";
inline constexpr char16_t PROP_ID[] = u"PROP_ID";
inline constexpr char16_t VALIDATION_ID[] = u"VALIDATION_ID";
inline constexpr char16_t PROP_CATEGORY[] = u"PROP_CATEGORY";
inline constexpr char16_t PROP_NAME[] = u"PROP_NAME";
inline constexpr char16_t PROP_TYPE[] = u"PROP_TYPE";
inline constexpr char16_t PROP_DESC[] = u"PROP_DESC";
inline constexpr char16_t DEFAULT_VALUE[] = u"DEFAULT_VALUE";
inline constexpr char16_t DEVICE_PLATFORM[] = u"DEVICE_PLATFORM";
inline constexpr char16_t READ_ONLY[] = u"READ_ONLY";
inline constexpr char16_t SYNC_TO_DEVICE[] = u"SYNC_TO_DEVICE";
inline constexpr char16_t HIDDEN[] = u"HIDDEN";
inline constexpr char16_t MULTI_LINE[] = u"MULTI_LINE";
inline constexpr char16_t GROUPWARE_PLATFORM[] = u"GROUPWARE_PLATFORM";
inline constexpr char16_t ENCRYPTED[] = u"ENCRYPTED";
inline constexpr char16_t DEFAULT_DISPLAY_MODE[] = u"DEFAULT_DISPLAY_MODE";
}  // namespace CFG_PROP_DEFS

namespace CFG_PROP_VALIDATION {
inline constexpr char16_t TABLE[] = u"CFG_PROP_VALIDATION";
inline constexpr char16_t VALIDATION_ID[] = u"VALIDATION_ID";
inline constexpr char16_t MAX_LENGTH[] = u"MAX_LENGTH";
inline constexpr char16_t MIN_LENGTH[] = u"MIN_LENGTH";
inline constexpr char16_t MAX_VALUE[] = u"MAX_VALUE";
inline constexpr char16_t MIN_VALUE[] = u"MIN_VALUE";
}  // namespace CFG_PROP_VALIDATION

namespace CFG_SUBFOLDER_PROP_VALUES {
inline constexpr char16_t TABLE[] = u"CFG_SUBFOLDER_PROP_VALUES";
inline constexpr char16_t PROP_ID[] = u"PROP_ID";
inline constexpr char16_t CONFIG_ID[] = u"CONFIG_ID";
inline constexpr char16_t SUBFOLDER_NAME[] = u"SUBFOLDER_NAME";
inline constexpr char16_t PROP_VALUE[] = u"PROP_VALUE";
inline constexpr char16_t LAST_UPD_DT[] = u"LAST_UPD_DT";
inline constexpr char16_t DISPLAY_MODE[] = u"DISPLAY_MODE";
}  // namespace CFG_SUBFOLDER_PROP_VALUES

namespace CFG_TEMPLATES {
inline constexpr char16_t TABLE[] = u"CFG_TEMPLATES";
inline constexpr char16_t TEMPLATE_ID[] = u"TEMPLATE_ID";
inline constexpr char16_t TEMPLATE_NAME[] = u"TEMPLATE_NAME";
inline constexpr char16_t TEMPLATE_DESC[] = u"TEMPLATE_DESC";
}  // namespace CFG_TEMPLATES

namespace CFG_TRACE {
inline constexpr char16_t TABLE[] = u"CFG_TRACE";
inline constexpr char16_t TRACE_MODULE_NAME[] = u"TRACE_MODULE_NAME";
inline constexpr char16_t TRACE_PROP_NAME[] = u"TRACE_PROP_NAME";
inline constexpr char16_t VALUE[] = u"VALUE";
}  // namespace CFG_TRACE

namespace CFG_TRACE_VERSION {
inline constexpr char16_t TABLE[] = u"CFG_TRACE_VERSION";
inline constexpr char16_t CUR_VERSION[] = u"CUR_VERSION";
}  // namespace CFG_TRACE_VERSION

namespace DEVICES {
inline constexpr char16_t TABLE[] = u"DEVICES";
inline constexpr char16_t DEVICE_ID[] = u"DEVICE_ID";
inline constexpr char16_t DEVICE_NAME[] = u"DEVICE_NAME";
inline constexpr char16_t CONNECTION_NAME[] = u"CONNECTION_NAME";
inline constexpr char16_t DEVICE_TYPE[] = u"DEVICE_TYPE";
inline constexpr char16_t LAST_SETTINGS_UPD_DT[] = u"LAST_SETTINGS_UPD_DT";
inline constexpr char16_t LOCK_DT[] = u"LOCK_DT";
inline constexpr char16_t LOCK_USER[] = u"LOCK_USER";
inline constexpr char16_t SOFT_DELETE_DT[] = u"SOFT_DELETE_DT";
inline constexpr char16_t DEVICE_STATUS[] = u"DEVICE_STATUS";
inline constexpr char16_t CLUSTER_NODE_ID[] = u"CLUSTER_NODE_ID";
}  // namespace DEVICES

namespace LOCK_USER_DEVICE {
inline constexpr char16_t TABLE[] = u"LOCK_USER_DEVICE";
inline constexpr char16_t USER_ID[] = u"USER_ID";
inline constexpr char16_t DEVICE_ID[] = u"DEVICE_ID";
inline constexpr char16_t OWNER[] = u"OWNER";
}  // namespace LOCK_USER_DEVICE

namespace NLUSERDATA {
inline constexpr char16_t TABLE[] = u"NLUSERDATA";
inline constexpr char16_t DS_KEY[] = u"DS_KEY";
inline constexpr char16_t LUID[] = u"LUID";
}  // namespace NLUSERDATA

namespace NL_USER_DS {
inline constexpr char16_t TABLE[] = u"NL_USER_DS";
inline constexpr char16_t DEVICE_ID[] = u"DEVICE_ID";
inline constexpr char16_t DS_TYPE[] = u"DS_TYPE";
inline constexpr char16_t USER_ID[] = u"USER_ID";
inline constexpr char16_t LAST_DB_MOD[] = u"LAST_DB_MOD";
inline constexpr char16_t LAST_POLL_DT[] = u"LAST_POLL_DT";
inline constexpr char16_t STATUS[] = u"STATUS";
inline constexpr char16_t STATE_INFO[] = u"STATE_INFO";
inline constexpr char16_t STATE_INFO_LEN[] = u"STATE_INFO_LEN";
}  // namespace NL_USER_DS

namespace NOTESDATASTORES {
inline constexpr char16_t TABLE[] = u"NOTESDATASTORES";
inline constexpr char16_t DATA_STORE_ID[] = u"DATA_STORE_ID";
inline constexpr char16_t DATA_STORE_NAME[] = u"DATA_STORE_NAME";
}  // namespace NOTESDATASTORES

namespace NOTESLBSYNC {
inline constexpr char16_t TABLE[] = u"NOTESLBSYNC";
inline constexpr char16_t SERVER[] = u"SERVER";
inline constexpr char16_t STATUS[] = u"STATUS";
inline constexpr char16_t LAST_POLLED_DT[] = u"LAST_POLLED_DT";
}  // namespace NOTESLBSYNC

namespace NOTESREPEATINFO {
inline constexpr char16_t TABLE[] = u"NOTESREPEATINFO";
inline constexpr char16_t GUIDHIGH[] = u"GUIDHIGH";
inline constexpr char16_t GUIDLOW[] = u"GUIDLOW";
inline constexpr char16_t DATA[] = u"DATA";
}  // namespace NOTESREPEATINFO

namespace SYNC_ID_MAP {
inline constexpr char16_t TABLE[] = u"SYNC_ID_MAP";
inline constexpr char16_t SERVER_REC_UID[] = u"SERVER_REC_UID";
inline constexpr char16_t DEVICE_REC_UID[] = u"DEVICE_REC_UID";
inline constexpr char16_t DEVICE_ID[] = u"DEVICE_ID";
inline constexpr char16_t DS_TYPE[] = u"DS_TYPE";
inline constexpr char16_t SERVER_VER[] = u"SERVER_VER";
inline constexpr char16_t DEVICE_VER[] = u"DEVICE_VER";
inline constexpr char16_t IS_INJECTED[] = u"IS_INJECTED";
}  // namespace SYNC_ID_MAP

namespace SYNC_REQUESTS {
inline constexpr char16_t TABLE[] = u"SYNC_REQUESTS";
inline constexpr char16_t SYNC_REQUEST_ID[] = u"SYNC_REQUEST_ID";
inline constexpr char16_t SERVER_REC_UID[] = u"SERVER_REC_UID";
inline constexpr char16_t DEVICE_REC_UID[] = u"DEVICE_REC_UID";
inline constexpr char16_t SERVER_VER[] = u"SERVER_VER";
inline constexpr char16_t DEVICE_VER[] = u"DEVICE_VER";
inline constexpr char16_t REQUEST_TYPE[] = u"REQUEST_TYPE";
inline constexpr char16_t IS_PAUSED[] = u"IS_PAUSED";
inline constexpr char16_t QUEUED_MESSAGE_ID[] = u"QUEUED_MESSAGE_ID";
inline constexpr char16_t DEVICE_ID[] = u"DEVICE_ID";
inline constexpr char16_t DS_TYPE[] = u"DS_TYPE";
inline constexpr char16_t IS_INJECTED[] = u"IS_INJECTED";
}  // namespace SYNC_REQUESTS

namespace NOTES_REPEAT {
inline constexpr char16_t TABLE[] = u"NOTES_REPEAT";
inline constexpr char16_t GUID_HIGH[] = u"GUID_HIGH";
inline constexpr char16_t GUID_LOW[] = u"GUID_LOW";
inline constexpr char16_t LUID[] = u"LUID";
inline constexpr char16_t ORIGINAL_TIMESTAMP[] = u"ORIGINAL_TIMESTAMP";
inline constexpr char16_t EXCEPTION_STATUS[] = u"EXCEPTION_STATUS";
inline constexpr char16_t MOD_INFO[] = u"MOD_INFO";
inline constexpr char16_t CRIT_FIELD_MASK[] = u"CRIT_FIELD_MASK";
inline constexpr char16_t DATA_STORE_ID[] = u"DATA_STORE_ID";
}  // namespace NOTES_REPEAT

namespace ONLINE_HISTORY {
inline constexpr char16_t TABLE[] = u"ONLINE_HISTORY";
inline constexpr char16_t USER_ID[] = u"USER_ID";
inline constexpr char16_t DEVICE_ID[] = u"DEVICE_ID";
inline constexpr char16_t EVENT_DT[] = u"EVENT_DT";
inline constexpr char16_t EVENT_TYPE[] = u"EVENT_TYPE";
}  // namespace ONLINE_HISTORY

namespace PENDING_NOTIFICATIONS {
inline constexpr char16_t TABLE[] = u"PENDING_NOTIFICATIONS";
inline constexpr char16_t USER_ID[] = u"USER_ID";
inline constexpr char16_t DEVICE_ID[] = u"DEVICE_ID";
inline constexpr char16_t NOTES_ID[] = u"NOTES_ID";
}  // namespace PENDING_NOTIFICATIONS

namespace RESULTSTORE {
inline constexpr char16_t TABLE[] = u"RESULTSTORE";
inline constexpr char16_t REQ_ID[] = u"REQ_ID";
inline constexpr char16_t DATA[] = u"DATA";
inline constexpr char16_t CREATION_DT[] = u"CREATION_DT";
inline constexpr char16_t PARM_COUNT[] = u"PARM_COUNT";
inline constexpr char16_t TIMEOUT[] = u"TIMEOUT";
inline constexpr char16_t IS_ERROR[] = u"IS_ERROR";
inline constexpr char16_t CW_NULL_FLAGS[] = u"CW_NULL_FLAGS";
}  // namespace RESULTSTORE

namespace RESULTSTOREVO {
inline constexpr char16_t TABLE[] = u"RESULTSTOREVO";
inline constexpr char16_t NAME[] = u"NAME";
inline constexpr char16_t TYPE[] = u"TYPE";
inline constexpr char16_t VALUE[] = u"VALUE";
}  // namespace RESULTSTOREVO

namespace USERS {
inline constexpr char16_t TABLE[] = u"USERS";
inline constexpr char16_t USER_ID[] = u"USER_ID";
inline constexpr char16_t USER_NAME[] = u"USER_NAME";
inline constexpr char16_t NOTES_USER_NAME[] = u"NOTES_USER_NAME";
inline constexpr char16_t USER_NAME_DISPLAY[] = u"USER_NAME_DISPLAY";
inline constexpr char16_t NOTES_USER_NAME_DISPLAY[] = u"NOTES_USER_NAME_DISPLAY";
}  // namespace USERS

namespace USER_DEVICE {
inline constexpr char16_t TABLE[] = u"USER_DEVICE";
inline constexpr char16_t USER_DEVICE_ID[] = u"USER_DEVICE_ID";
inline constexpr char16_t USER_ID[] = u"USER_ID";
inline constexpr char16_t DEVICE_ID[] = u"DEVICE_ID";
inline constexpr char16_t VALCODE[] = u"VALCODE";
inline constexpr char16_t VALCODE_EXP_DT[] = u"VALCODE_EXP_DT";
inline constexpr char16_t IS_SERVER[] = u"IS_SERVER";
inline constexpr char16_t ADMIN_USER_TYPE[] = u"ADMIN_USER_TYPE";
}  // namespace USER_DEVICE

namespace DEVICE_CONNECTIONS {
inline constexpr char16_t TABLE[] = u"DEVICE_CONNECTIONS";
inline constexpr char16_t DEVICE_CONNECTION_ID[] = u"DEVICE_CONNECTION_ID";
inline constexpr char16_t USER_DEVICE_ID[] = u"USER_DEVICE_ID";
inline constexpr char16_t CONNECTION_NAME[] = u"CONNECTION_NAME";
inline constexpr char16_t COMPUTER_NAME[] = u"COMPUTER_NAME";
inline constexpr char16_t IS_CONNECTED[] = u"IS_CONNECTED";
inline constexpr char16_t LAST_DELIVERY_DT[] = u"LAST_DELIVERY_DT";
inline constexpr char16_t QUEUE_COUNT[] = u"QUEUE_COUNT";
inline constexpr char16_t REQUEST_ACTIVE[] = u"REQUEST_ACTIVE";
inline constexpr char16_t LAST_QUEUE_ADD_DT[] = u"LAST_QUEUE_ADD_DT";
inline constexpr char16_t VEXA_SIGNATURE[] = u"VEXA_SIGNATURE";
}  // namespace DEVICE_CONNECTIONS

namespace AWAITING_CLIENTS {
inline constexpr char16_t TABLE[] = u"AWAITING_CLIENTS";
inline constexpr char16_t AWAITING_CLIENT_ID[] = u"AWAITING_CLIENT_ID";
inline constexpr char16_t DEVICE_CONNECTION_ID[] = u"DEVICE_CONNECTION_ID";
inline constexpr char16_t SOURCE_URL[] = u"SOURCE_URL";
inline constexpr char16_t DESTINATION_URL[] = u"DESTINATION_URL";
inline constexpr char16_t CODE_PAGE[] = u"CODE_PAGE";
inline constexpr char16_t VO_PROTOCOL_VERSION[] = u"VO_PROTOCOL_VERSION";
}  // namespace AWAITING_CLIENTS

namespace QUEUED_MESSAGES {
inline constexpr char16_t TABLE[] = u"QUEUED_MESSAGES";
inline constexpr char16_t QUEUED_MESSAGE_ID[] = u"QUEUED_MESSAGE_ID";
inline constexpr char16_t DEVICE_CONNECTION_ID[] = u"DEVICE_CONNECTION_ID";
inline constexpr char16_t OBJECT_NAME[] = u"OBJECT_NAME";
inline constexpr char16_t METHOD_NAME[] = u"METHOD_NAME";
inline constexpr char16_t PRIORITY[] = u"PRIORITY";
inline constexpr char16_t TIMEOUT[] = u"TIMEOUT";
inline constexpr char16_t PARAMCOUNT[] = u"PARAMCOUNT";
inline constexpr char16_t PARAMS[] = u"PARAMS";
inline constexpr char16_t CALLBACK_OBJECT_NAME[] = u"CALLBACK_OBJECT_NAME";
inline constexpr char16_t CALLBACK_METHOD_NAME[] = u"CALLBACK_METHOD_NAME";
inline constexpr char16_t STATE[] = u"STATE";
inline constexpr char16_t DELIVERED_COUNT[] = u"DELIVERED_COUNT";
inline constexpr char16_t SERIALIZATION_HINT[] = u"SERIALIZATION_HINT";
inline constexpr char16_t PARAMS_CRC_HIGH[] = u"PARAMS_CRC_HIGH";
inline constexpr char16_t PARAMS_CRC_LOW[] = u"PARAMS_CRC_LOW";
inline constexpr char16_t ON_DELIVERY_FAILURE[] = u"ON_DELIVERY_FAILURE";
inline constexpr char16_t DO_NOT_NOTIFY[] = u"DO_NOT_NOTIFY";
}  // namespace QUEUED_MESSAGES

namespace STORED_RESPONSES {
inline constexpr char16_t TABLE[] = u"STORED_RESPONSES";
inline constexpr char16_t DEVICE_CONNECTION_ID[] = u"DEVICE_CONNECTION_ID";
inline constexpr char16_t PARAMCOUNT[] = u"PARAMCOUNT";
inline constexpr char16_t PARAMS[] = u"PARAMS";
inline constexpr char16_t REQUEST_ID[] = u"REQUEST_ID";
inline constexpr char16_t RETRY_COUNTER[] = u"RETRY_COUNTER";
}  // namespace STORED_RESPONSES

namespace PUBLISHED_CLIENTS {
inline constexpr char16_t TABLE[] = u"PUBLISHED_CLIENTS";
inline constexpr char16_t COMPONENT_NAME[] = u"COMPONENT_NAME";
inline constexpr char16_t DEVICE_NAME[] = u"DEVICE_NAME";
inline constexpr char16_t USER_NAME[] = u"USER_NAME";
inline constexpr char16_t CONNECTION_NAME[] = u"CONNECTION_NAME";
inline constexpr char16_t NODE_ID[] = u"NODE_ID";
}  // namespace PUBLISHED_CLIENTS

namespace SYNCHRONOUS_RESPONSES {
inline constexpr char16_t TABLE[] = u"SYNCHRONOUS_RESPONSES";
inline constexpr char16_t REQUEST_GUID[] = u"REQUEST_GUID";
inline constexpr char16_t PARAMS[] = u"PARAMS";
inline constexpr char16_t PARAMCOUNT[] = u"PARAMCOUNT";
inline constexpr char16_t RESPONSE_DT[] = u"RESPONSE_DT";
inline constexpr char16_t ERROR_CODE[] = u"ERROR_CODE";
inline constexpr char16_t ERROR_MSG[] = u"ERROR_MSG";
}  // namespace SYNCHRONOUS_RESPONSES

namespace SYNC_REPEAT_INFO {
inline constexpr char16_t TABLE[] = u"SYNC_REPEAT_INFO";
inline constexpr char16_t SYNC_REPEAT_INFO_ID[] = u"SYNC_REPEAT_INFO_ID";
inline constexpr char16_t DEVICE_ID[] = u"DEVICE_ID";
inline constexpr char16_t DATA[] = u"DATA";
inline constexpr char16_t REPEAT_GUID[] = u"REPEAT_GUID";
}  // namespace SYNC_REPEAT_INFO

namespace SYNC_REPEAT_INSTANCE {
inline constexpr char16_t TABLE[] = u"SYNC_REPEAT_INSTANCE";
inline constexpr char16_t SYNC_REPEAT_INSTANCE_ID[] = u"SYNC_REPEAT_INSTANCE_ID";
inline constexpr char16_t SYNC_REPEAT_INFO_ID[] = u"SYNC_REPEAT_INFO_ID";
inline constexpr char16_t ORIGINAL_DT[] = u"ORIGINAL_DT";
inline constexpr char16_t INSTANCE_GUID[] = u"INSTANCE_GUID";
}  // namespace SYNC_REPEAT_INSTANCE

namespace EXCH_MAILBOX_INFO {
inline constexpr char16_t TABLE[] = u"EXCH_MAILBOX_INFO";
inline constexpr char16_t EXCH_MAILBOX_INFO_ID[] = u"EXCH_MAILBOX_INFO_ID";
inline constexpr char16_t DEVICE_ID[] = u"DEVICE_ID";
inline constexpr char16_t MAILBOX_LM_DT[] = u"MAILBOX_LM_DT";
inline constexpr char16_t MAILBOX_DN[] = u"MAILBOX_DN";
inline constexpr char16_t USER_ALIAS[] = u"USER_ALIAS";
inline constexpr char16_t EXCH_SERVER[] = u"EXCH_SERVER";
inline constexpr char16_t EXCH_SERVER_DN[] = u"EXCH_SERVER_DN";
inline constexpr char16_t LAST_UPD_DT[] = u"LAST_UPD_DT";
}  // namespace EXCH_MAILBOX_INFO

namespace EXCH_FOLDER_INFO {
inline constexpr char16_t TABLE[] = u"EXCH_FOLDER_INFO";
inline constexpr char16_t EXCH_FOLDER_INFO_ID[] = u"EXCH_FOLDER_INFO_ID";
inline constexpr char16_t EXCH_MAILBOX_INFO_ID[] = u"EXCH_MAILBOX_INFO_ID";
inline constexpr char16_t FOLDER_NAME[] = u"FOLDER_NAME";
inline constexpr char16_t DS_TYPE[] = u"DS_TYPE";
inline constexpr char16_t CHECKPOINT[] = u"CHECKPOINT";
}  // namespace EXCH_FOLDER_INFO

namespace EXCH_RECORD_QUEUE {
inline constexpr char16_t TABLE[] = u"EXCH_RECORD_QUEUE";
inline constexpr char16_t EXCH_RECORD_QUEUE_ID[] = u"EXCH_RECORD_QUEUE_ID";
inline constexpr char16_t EXCH_FOLDER_INFO_ID[] = u"EXCH_FOLDER_INFO_ID";
inline constexpr char16_t RECORD_LUID[] = u"RECORD_LUID";
inline constexpr char16_t MOD_INFO[] = u"MOD_INFO";
inline constexpr char16_t STATUS_FLAGS[] = u"STATUS_FLAGS";
inline constexpr char16_t LAST_UPD_DT[] = u"LAST_UPD_DT";
}  // namespace EXCH_RECORD_QUEUE

namespace EXCH_KVO_RECORD_WRITES {
inline constexpr char16_t TABLE[] = u"EXCH_KVO_RECORD_WRITES";
inline constexpr char16_t DEVICE_ID[] = u"DEVICE_ID";
inline constexpr char16_t RECORD_LUID[] = u"RECORD_LUID";
inline constexpr char16_t MOD_INFO[] = u"MOD_INFO";
}  // namespace EXCH_KVO_RECORD_WRITES

namespace PELK_ROLE {
inline constexpr char16_t TABLE[] = u"PELK_ROLE";
inline constexpr char16_t ROLE_ID[] = u"ROLE_ID";
inline constexpr char16_t ROLE_NAME[] = u"ROLE_NAME";
}  // namespace PELK_ROLE

namespace PELK_FUNCTIONAL_AREA {
inline constexpr char16_t TABLE[] = u"PELK_FUNCTIONAL_AREA";
inline constexpr char16_t FUNCTIONAL_AREA_ID[] = u"FUNCTIONAL_AREA_ID";
inline constexpr char16_t FUNCTIONAL_AREA_NAME[] = u"FUNCTIONAL_AREA_NAME";
}  // namespace PELK_FUNCTIONAL_AREA

namespace PELK_DEVICE_ROLE {
inline constexpr char16_t TABLE[] = u"PELK_DEVICE_ROLE";
inline constexpr char16_t DEVICE_ID[] = u"DEVICE_ID";
inline constexpr char16_t ROLE_ID[] = u"ROLE_ID";
}  // namespace PELK_DEVICE_ROLE

namespace PELK_ROLE_FUNCTIONAL_AREA {
inline constexpr char16_t TABLE[] = u"PELK_ROLE_FUNCTIONAL_AREA";
inline constexpr char16_t ROLE_ID[] = u"ROLE_ID";
inline constexpr char16_t FUNCTIONAL_AREA_ID[] = u"FUNCTIONAL_AREA_ID";
}  // namespace PELK_ROLE_FUNCTIONAL_AREA

namespace PELK_FUNCTIONAL_AREA_METHOD {
inline constexpr char16_t TABLE[] = u"PELK_FUNCTIONAL_AREA_METHOD";
inline constexpr char16_t FUNCTIONAL_AREA_ID[] = u"FUNCTIONAL_AREA_ID";
inline constexpr char16_t METHOD_NAME[] = u"METHOD_NAME";
inline constexpr char16_t OBJECT_NAME[] = u"OBJECT_NAME";
}  // namespace PELK_FUNCTIONAL_AREA_METHOD

namespace IMP_CONFIG {
inline constexpr char16_t TABLE[] = u"IMP_CONFIG";
inline constexpr char16_t IMP_CONFIG_ID[] = u"IMP_CONFIG_ID";
inline constexpr char16_t IS_ENABLED[] = u"IS_ENABLED";
inline constexpr char16_t PROTOCOL[] = u"PROTOCOL";
inline constexpr char16_t SERVER_NAME[] = u"SERVER_NAME";
inline constexpr char16_t PORT[] = u"PORT";
inline constexpr char16_t USE_SSL[] = u"USE_SSL";
inline constexpr char16_t MASTER_USER_NAME[] = u"MASTER_USER_NAME";
inline constexpr char16_t MASTER_PASSWORD[] = u"MASTER_PASSWORD";
inline constexpr char16_t TRUNCATION_LIMIT[] = u"TRUNCATION_LIMIT";
inline constexpr char16_t POLL_SECONDS[] = u"POLL_SECONDS";
}  // namespace IMP_CONFIG

namespace IMP_CONFIG_RULE {
inline constexpr char16_t TABLE[] = u"IMP_CONFIG_RULE";
inline constexpr char16_t IMP_CONFIG_ID[] = u"IMP_CONFIG_ID";
inline constexpr char16_t IMP_RULE_ID[] = u"IMP_RULE_ID";
inline constexpr char16_t EMAIL_ATTRIBUTE[] = u"EMAIL_ATTRIBUTE";
inline constexpr char16_t OPERATION[] = u"OPERATION";
inline constexpr char16_t DEVICE_ATTRIBUTE[] = u"DEVICE_ATTRIBUTE";
inline constexpr char16_t REG_EXP[] = u"REG_EXP";
inline constexpr char16_t IS_CASE_SENSITIVE[] = u"IS_CASE_SENSITIVE";
}  // namespace IMP_CONFIG_RULE

namespace IMP_PROCESSED_EMAILS {
inline constexpr char16_t TABLE[] = u"IMP_PROCESSED_EMAILS";
inline constexpr char16_t UID[] = u"UID";
}  // namespace IMP_PROCESSED_EMAILS

namespace LB_NODES {
inline constexpr char16_t TABLE[] = u"LB_NODES";
inline constexpr char16_t NODE_ID[] = u"NODE_ID";
inline constexpr char16_t COMPUTER_NAME[] = u"COMPUTER_NAME";
inline constexpr char16_t COMPUTER_ADDRESS[] = u"COMPUTER_ADDRESS";
inline constexpr char16_t PORT[] = u"PORT";
inline constexpr char16_t STATUS[] = u"STATUS";
inline constexpr char16_t LAST_STATUS_UPD_DT[] = u"LAST_STATUS_UPD_DT";
inline constexpr char16_t LAST_STATUS_UPD_BY[] = u"LAST_STATUS_UPD_BY";
inline constexpr char16_t IS_CONTROLLER[] = u"IS_CONTROLLER";
}  // namespace LB_NODES

namespace CFG_SYS_PROP_VALUES {
inline constexpr char16_t TABLE[] = u"CFG_SYS_PROP_VALUES";
inline constexpr char16_t SYS_PROP_ID[] = u"SYS_PROP_ID";
inline constexpr char16_t PROP_TYPE[] = u"PROP_TYPE";
inline constexpr char16_t PROP_VALUE[] = u"PROP_VALUE";
inline constexpr char16_t IS_ENCRYPTED[] = u"IS_ENCRYPTED";
inline constexpr char16_t PROP_NAME[] = u"PROP_NAME";
}  // namespace CFG_SYS_PROP_VALUES

namespace IPHONE_PUSH_COUNT {
inline constexpr char16_t TABLE[] = u"IPHONE_PUSH_COUNT";
inline constexpr char16_t DEVICE_ID[] = u"DEVICE_ID";
inline constexpr char16_t APP_NAME[] = u"APP_NAME";
inline constexpr char16_t LAST_PUSH_SENT_DT[] = u"LAST_PUSH_SENT_DT";
inline constexpr char16_t COUNTER[] = u"COUNTER";
inline constexpr char16_t LAST_COUNTER[] = u"LAST_COUNTER";
}  // namespace IPHONE_PUSH_COUNT

namespace WM_RESPONSE_CONTINUATION {
inline constexpr char16_t TABLE[] = u"WM_RESPONSE_CONTINUATION";
inline constexpr char16_t DEVICE_ID[] = u"DEVICE_ID";
inline constexpr char16_t TOKEN[] = u"TOKEN";
inline constexpr char16_t CREATE_DT[] = u"CREATE_DT";
inline constexpr char16_t RESPONSE_DATA[] = u"RESPONSE_DATA";
}  // namespace WM_RESPONSE_CONTINUATION

namespace INJECTION_OUTBOX {
inline constexpr char16_t TABLE[] = u"INJECTION_OUTBOX";
inline constexpr char16_t OUTBOX_ID[] = u"OUTBOX_ID";
inline constexpr char16_t DEVICE_ID[] = u"DEVICE_ID";
inline constexpr char16_t MESSAGE_ID[] = u"MESSAGE_ID";
inline constexpr char16_t OPERATION[] = u"OPERATION";
inline constexpr char16_t MESSAGE_VERSION[] = u"MESSAGE_VERSION";
inline constexpr char16_t MAIL_CONTENT[] = u"MAIL_CONTENT";
}  // namespace INJECTION_OUTBOX

namespace VO_BINARY_STREAM {
inline constexpr char16_t TABLE[] = u"VO_BINARY_STREAM";
inline constexpr char16_t VO_BINARY_STREAM_ID[] = u"VO_BINARY_STREAM_ID";
inline constexpr char16_t DEVICE_ID[] = u"DEVICE_ID";
inline constexpr char16_t QUEUED_MESSAGE_ID[] = u"QUEUED_MESSAGE_ID";
inline constexpr char16_t CREATE_DT[] = u"CREATE_DT";
inline constexpr char16_t EXPIRATION_DT[] = u"EXPIRATION_DT";
}  // namespace VO_BINARY_STREAM

namespace VO_BINARY_STREAM_DATA {
inline constexpr char16_t TABLE[] = u"VO_BINARY_STREAM_DATA";
inline constexpr char16_t VO_BINARY_STREAM_ID[] = u"VO_BINARY_STREAM_ID";
inline constexpr char16_t START_IDX[] = u"START_IDX";
inline constexpr char16_t STREAM_DATA[] = u"STREAM_DATA";
}  // namespace VO_BINARY_STREAM_DATA

namespace VO_D2S_STREAM_DATA {
inline constexpr char16_t TABLE[] = u"VO_D2S_STREAM_DATA";
inline constexpr char16_t DEVICE_ID[] = u"DEVICE_ID";
inline constexpr char16_t GUID[] = u"GUID";
inline constexpr char16_t SEQ_NUM[] = u"SEQ_NUM";
inline constexpr char16_t STREAM_DATA[] = u"STREAM_DATA";
}  // namespace VO_D2S_STREAM_DATA

}  // namespace com_Telmora_Corrowin_dblayer::schema

// The SQL grammar: one statement followed by the end of the text. Built by bison into
// sql_grammar.cpp (the C skeleton compiled as C++). The actions build the statement through the
// functions of parse_actions.h; every error unwinds as one exception, which the fixed-size parse
// stacks let pass without leaking.
%define api.pure full
%define api.prefix {zmsql}
%param {zm::DsParseContext* ctx}
%expect 0
%define parse.error simple

%code requires {
#include "zmprov/query/parse/parse_actions.h"
}

%code {
// The stacks never grow: 1025 entries, and no heap, so an unwinding action leaks nothing.
#define YYINITDEPTH 1025
#define YYMAXDEPTH 1025
int zmsqllex(ZMSQLSTYPE* value, zm::DsParseContext* ctx);
void zmsqlerror(zm::DsParseContext* ctx, const char* message);
using zm::DsOp;
using zm::SqlType;
using zm::SqlStatementKind;
using zm::DsDefaultKind;
using zm::DsDfoKind;
}

%union {
  zm::DsToken tok;
  zm::DsExpr* expr;
  zm::DsDfo* dfo;
  zm::DsExprChain chain;
  zm::DsTypeSpec type;
  zm::DsSelectHead* head;
  zm::DsUnionChain* unions;
  zm::DsKeyColumn* keys;
  zm::DsIndexDef* index;
  zm::DsArticle* article;
  zm::DsName name;
  int32_t num;
}

%token <tok> KW_ADD 3
%token <tok> KW_ALL 4
%token <tok> KW_ALTER 5
%token <tok> KW_AND 6
%token <tok> KW_ANY 7
%token <tok> KW_AS 8
%token <tok> KW_ASC 9
%token <tok> KW_AT 10
%token <tok> KW_AUTOINCREMENT 11
%token <tok> KW_BETWEEN 12
%token <tok> KW_BIGINT 13
%token <tok> KW_BINARY 14
%token <tok> KW_BIT 15
%token <tok> KW_BOTH 16
%token <tok> KW_BY 17
%token <tok> KW_CASCADE 18
%token <tok> KW_CASE 19
%token <tok> KW_CAST 20
%token <tok> KW_CHAR 21
%token <tok> KW_CHARACTER 22
%token <tok> KW_CHECK 23
%token <tok> KW_CHECK_ON_COMMIT 24
%token <tok> KW_CHECKPOINT 25
%token <tok> KW_COMMIT 26
%token <tok> KW_COMPUTES 27
%token <tok> KW_CONSTRAINT 28
%token <tok> KW_CONSTRAINTS 29
%token <tok> KW_CONVERT 30
%token <tok> KW_CREATE 31
%token <tok> KW_CROSS 32
%token <tok> KW_CURRENT 33
%token <tok> KW_CURRENT_DATE 34
%token <tok> KW_CURRENT_TIME 35
%token <tok> KW_CURRENT_TIMESTAMP 36
%token <tok> KW_CURRENT_UTC_TIMESTAMP 37
%token <tok> KW_DATABASE 38
%token <tok> KW_DATE 39
%token <tok> KW_DATETIME 40
%token <tok> KW_DATETIMEOFFSET 41
%token <tok> KW_DEC 42
%token <tok> KW_DECIMAL 43
%token <tok> KW_DEFAULT 44
%token <tok> KW_DEFAULTS 45
%token <tok> KW_DELETE 46
%token <tok> KW_DELIMITED 47
%token <tok> KW_DESC 48
%token <tok> KW_DISTINCT 49
%token <tok> KW_DOUBLE 50
%token <tok> KW_DOWNLOAD 51
%token <tok> KW_DROP 52
%token <tok> KW_ELSE 53
%token <tok> KW_ENCODING 54
%token <tok> KW_END 55
%token <tok> KW_ENDIF 56
%token <tok> KW_ESCAPES 57
%token <tok> KW_EXISTS 58
%token <tok> KW_FALSE 59
%token <tok> KW_FIRST 60
%token <tok> KW_FLOAT 61
%token <tok> KW_FOR 62
%token <tok> KW_FORCE 63
%token <tok> KW_FOREIGN 64
%token <tok> KW_FOREIGN_KEY 65
%token <tok> KW_FORMAT 66
%token <tok> KW_FROM 67
%token <tok> KW_GLOBAL 68
%token <tok> KW_GROUP 69
%token <tok> KW_HAVING 70
%token <tok> KW_IDENTIFIED 71
%token <tok> KW_IF 72
%token <tok> KW_IN 73
%token <tok> KW_INDEX 74
%token <tok> KW_INNER 75
%token <tok> KW_INSERT 76
%token <tok> KW_INT 77
%token <tok> KW_INTEGER 78
%token <tok> KW_INTO 79
%token <tok> KW_IS 80
%token <tok> KW_IS_NOT_FALSE 81
%token <tok> KW_IS_NOT_NULL 82
%token <tok> KW_IS_NOT_TRUE 83
%token <tok> KW_IS_NOT_UNKNOWN 84
%token <tok> KW_IS_FALSE 85
%token <tok> KW_IS_NULL 86
%token <tok> KW_IS_TRUE 87
%token <tok> KW_IS_UNKNOWN 88
%token <tok> KW_JOIN 89
%token <tok> KW_KEY 90
%token <tok> KW_LEFT 91
%token <tok> KW_LIKE 92
%token <tok> KW_LOAD 93
%token <tok> KW_LONG 94
%token <tok> KW_NATURAL 95
%token <tok> KW_NOT 96
%token <tok> KW_NOT_BETWEEN 97
%token <tok> KW_NOT_IN 98
%token <tok> KW_NOT_LIKE 99
%token <tok> KW_NOT_NULL 100
%token <tok> KW_NULL 101
%token <tok> KW_NUMERIC 102
%token <tok> KW_OFF 103
%token <tok> KW_ON 104
%token <tok> KW_ONLY 105
%token <tok> KW_OPTION 106
%token <tok> KW_OR 107
%token <tok> KW_ORDER 108
%token <tok> KW_OUTER 109
%token <tok> KW_PRECISION 110
%token <tok> KW_PRIMARY 111
%token <tok> KW_PRIMARY_KEY 112
%token <tok> KW_PUBLICATION 113
%token <tok> KW_QUOTES 114
%token <tok> KW_READ 115
%token <tok> KW_REAL 116
%token <tok> KW_REFERENCES 117
%token <tok> KW_RENAME 118
%token <tok> KW_ROLLBACK 119
%token <tok> KW_SELECT 120
%token <tok> KW_SET 121
%token <tok> KW_SKIP 122
%token <tok> KW_SMALLINT 123
%token <tok> KW_SQLCODE 124
%token <tok> KW_SQLSTATE 125
%token <tok> KW_ST_GEOMETRY 126
%token <tok> KW_START 127
%token <tok> KW_STOP 128
%token <tok> KW_STRIP 129
%token <tok> KW_SYNCHRONIZATION 130
%token <tok> KW_SYNCHRONIZE 131
%token <tok> KW_TABLE 132
%token <tok> KW_THEN 133
%token <tok> KW_TIME 134
%token <tok> KW_TIMESTAMP 135
%token <tok> KW_TIMESTAMP_WITH_TIME_ZONE 136
%token <tok> KW_TINYINT 137
%token <tok> KW_TO 138
%token <tok> KW_TOP 139
%token <tok> KW_TRUE 140
%token <tok> KW_TRUNCATE 141
%token <tok> KW_UNION 142
%token <tok> KW_UNIQUE 143
%token <tok> KW_UNIQUEIDENTIFIER 144
%token <tok> KW_UNKNOWN 145
%token <tok> KW_UNSIGNED 146
%token <tok> KW_UPDATE 147
%token <tok> KW_USER 148
%token <tok> KW_UTC 149
%token <tok> KW_VALUES 150
%token <tok> KW_VARBINARY 151
%token <tok> KW_VARCHAR 152
%token <tok> KW_VARYING 153
%token <tok> KW_WHEN 154
%token <tok> KW_WHERE 155
%token <tok> KW_WITH 156
%token <tok> KW_WORK 157
%token <tok> KW_ZONE 158
%token <tok> NOT_LESS 159 NOT_EQUAL_BANG 160 NOT_GREATER 161 PERCENT 162 AMP 163 LP 164 RP 165
%token <tok> STAR 166 PLUS 167 COMMA 168 MINUS 169 DOT 170 SLASH 171 COLON 172 LT 173 LESS_EQUAL 174
%token <tok> NOT_EQUAL 175 EQ 176 GT 177 GREATER_EQUAL 178 HOSTVAR 179 CARET 180 BAR 181
%token <tok> CONCAT 182 TILDE 183 INTEGER 184 IDENT 185 STRING 186 LONGHEX 187 APPROX 188
%token <tok> DECIMAL 189 OTHER 190

%type <expr> expr disjunction conjunction negation predicate concat additive multiplicative
%type <expr> bitwise complement signed primary case_expr if_expr opt_else opt_where opt_having
%type <expr> argument order_item select_item table_name opt_alias opt_on name_node
%type <expr> set_target
%type <chain> arguments expr_list order_list select_items opt_group when_list
%type <chain> name_list opt_column_list opt_column_names set_list
%type <dfo> select_block from_item table_ref opt_from query_result insert_query
%type <unions> query_expr query_term
%type <head> select_head
%type <type> data_type
%type <num> comparison opt_distinct opt_desc opt_unique opt_not_null opt_check_on_commit
%type <num> sync_value on_off opt_union_kind
%type <keys> key_columns key_list
%type <index> table_constraint constraint_body
%type <article> article articles
%type <name> ddl_table_name
%type <tok> func_name name_or_string opt_option_value opt_partition
%type <tok> with_hash

%start statement

%%

statement
  : query_statement
  | insert_statement
  | KW_UPDATE table_name opt_alias KW_SET set_list opt_where
      { zm::ActUpdate(*ctx, $2, $3, $5, $5, $6); }
  | KW_DELETE opt_from_word table_name opt_alias opt_where
      { zm::ActDelete(*ctx, $3, $4, $5); }
  | create_statement
  | drop_statement
  | KW_COMMIT opt_work { ctx->statement.kind = SqlStatementKind::kCommit; }
  | KW_CHECKPOINT { ctx->statement.kind = SqlStatementKind::kCheckpoint; }
  | KW_ROLLBACK opt_work { ctx->statement.kind = SqlStatementKind::kRollback; }
  | KW_START KW_SYNCHRONIZATION KW_DELETE
      { ctx->statement.kind = SqlStatementKind::kStartSyncDelete; }
  | KW_STOP KW_SYNCHRONIZATION KW_DELETE
      { ctx->statement.kind = SqlStatementKind::kStopSyncDelete; }
  | alter_table_statement
  | KW_ALTER KW_PUBLICATION ddl_table_name { ctx->statement.publication = $3; } publication_clause
  | KW_TRUNCATE KW_TABLE ddl_table_name
      { ctx->statement.kind = SqlStatementKind::kTruncate; ctx->statement.table_name = $3; }
  | KW_SET KW_OPTION IDENT EQ opt_option_value
      { zm::ActSetOption(*ctx, $3, $5.kind == 0 ? nullptr : &$5); }
  | KW_ALTER KW_DATABASE IDENT KW_FROM IDENT STRING
      {
        zm::ExpectContextWord(*ctx, $3, "schema");
        zm::ExpectContextWord(*ctx, $5, "file");
        ctx->statement.kind = SqlStatementKind::kSchemaFromFile;
        ctx->statement.name_operand = zm::ActVarcharOperand(*ctx, $6);
      }
  | load_statement
  | sync_statement
  | user_statement
  ;

opt_work : %empty | KW_WORK ;
opt_from_word : %empty | KW_FROM ;
opt_into : %empty | KW_INTO ;

/* Queries. */

query_statement
  : query_result { zm::ActQueryStatement(*ctx, $1); } opt_for opt_force_order
  ;

query_result
  : query_expr { $$ = zm::ActFinishQuery(*ctx, $1, zm::DsExprChain{}, false); }
  | query_expr KW_ORDER KW_BY order_list { $$ = zm::ActFinishQuery(*ctx, $1, $4, true); }
  ;

opt_for
  : %empty
  | KW_FOR KW_UPDATE { zm::ActForClause(*ctx, ctx->statement.plan_root, true, $1); }
  | KW_FOR KW_READ KW_ONLY { zm::ActForClause(*ctx, ctx->statement.plan_root, false, $1); }
  ;

opt_force_order
  : %empty
  | KW_OPTION LP KW_FORCE KW_ORDER RP { ctx->statement.force_order = true; }
  ;

query_expr
  : query_term
  | query_term KW_UNION opt_union_kind query_expr { $$ = zm::ActUnion(*ctx, $1->term, $3 != 0, $4); }
  ;

opt_union_kind : %empty { $$ = 1; } | KW_ALL { $$ = 0; } | KW_DISTINCT { $$ = 1; } ;

query_term
  : select_block { $$ = zm::ActUnion(*ctx, $1, false, nullptr); }
  | LP query_expr RP
      { $$ = zm::ActUnion(*ctx, zm::ActFinishQuery(*ctx, $2, zm::DsExprChain{}, false), false,
                          nullptr); }
  | LP query_expr KW_ORDER KW_BY order_list RP
      { $$ = zm::ActUnion(*ctx, zm::ActFinishQuery(*ctx, $2, $5, true), false, nullptr); }
  ;

select_block
  : select_head select_items opt_from opt_where opt_group opt_having
      { $$ = zm::ActSelectBlock(*ctx, $1, $2, nullptr, $3, $4, $5, $6, nullptr); }
  | select_head STAR opt_from opt_where opt_group opt_having
      { $$ = zm::ActSelectBlock(*ctx, $1, zm::DsExprChain{}, &$2, $3, $4, $5, $6, nullptr); }
  ;

select_head
  : KW_SELECT opt_distinct { $$ = zm::ActSelectHead(*ctx, $2 != 0, false, 0, 0); }
  | KW_SELECT opt_distinct KW_FIRST { $$ = zm::ActSelectHead(*ctx, $2 != 0, true, 1, 1); }
  | KW_SELECT opt_distinct KW_TOP INTEGER
      { $$ = zm::ActSelectHead(*ctx, $2 != 0, true, $4.value, 1); }
  | KW_SELECT opt_distinct KW_TOP INTEGER KW_START KW_AT INTEGER
      { $$ = zm::ActSelectHead(*ctx, $2 != 0, true, $4.value, $7.value); }
  ;

opt_distinct : %empty { $$ = 0; } | KW_DISTINCT { $$ = 1; } ;

select_items
  : select_item { $$ = zm::ChainStart($1); }
  | select_items COMMA select_item { $$ = zm::ChainAppend($1, $3); }
  ;

select_item
  : expr { $$ = zm::ActSelectItem(*ctx, $1, nullptr); }
  | expr IDENT { $$ = zm::ActSelectItem(*ctx, $1, &$2); }
  | expr KW_AS IDENT { $$ = zm::ActSelectItem(*ctx, $1, &$3); }
  ;

opt_from : %empty { $$ = nullptr; } | KW_FROM from_item { $$ = $2; } ;
opt_where : %empty { $$ = nullptr; } | KW_WHERE expr { $$ = $2; } ;
opt_group : %empty { $$ = zm::DsExprChain{}; } | KW_GROUP KW_BY order_list { $$ = $3; } ;
opt_having : %empty { $$ = nullptr; } | KW_HAVING expr { $$ = $2; ctx->statement.has_having = true; } ;

from_item
  : table_ref
  | from_item COMMA table_ref { $$ = zm::ActJoin(*ctx, DsDfoKind::kJoin, $1, $3, nullptr); }
  | from_item KW_CROSS KW_JOIN table_ref opt_on
      { $$ = zm::ActJoin(*ctx, DsDfoKind::kJoin, $1, $4, $5); }
  | from_item KW_INNER KW_JOIN table_ref opt_on
      { $$ = zm::ActJoin(*ctx, DsDfoKind::kJoin, $1, $4, $5); }
  | from_item KW_JOIN table_ref KW_ON expr
      { $$ = zm::ActJoin(*ctx, DsDfoKind::kJoin, $1, $3, $5); }
  | from_item KW_LEFT opt_outer KW_JOIN table_ref opt_on
      { $$ = zm::ActJoin(*ctx, DsDfoKind::kLeftJoin, $1, $5, $6); }
  | LP from_item RP { $$ = $2; }
  ;

opt_outer : %empty | KW_OUTER ;
opt_on : %empty { $$ = nullptr; } | KW_ON expr { $$ = $2; } ;

table_ref
  : table_name opt_alias { $$ = zm::ActTableScan(*ctx, $1, $2); }
  | LP query_expr RP IDENT opt_column_names
      { $$ = zm::ActDerivedTable(*ctx, zm::ActFinishQuery(*ctx, $2, zm::DsExprChain{}, false),
                                 $4, $5); }
  | LP query_expr RP KW_AS IDENT opt_column_names
      { $$ = zm::ActDerivedTable(*ctx, zm::ActFinishQuery(*ctx, $2, zm::DsExprChain{}, false),
                                 $5, $6); }
  ;

opt_column_names : %empty { $$ = zm::DsExprChain{}; } | LP name_list RP { $$ = $2; } ;

table_name
  : IDENT { $$ = zm::ActName(*ctx, $1); }
  | IDENT DOT IDENT { $$ = zm::ActName(*ctx, $3); }
  ;

opt_alias
  : %empty { $$ = nullptr; }
  | IDENT { $$ = zm::ActName(*ctx, $1); }
  | KW_AS IDENT { $$ = zm::ActName(*ctx, $2); }
  ;

name_node : IDENT { $$ = zm::ActName(*ctx, $1); } ;

name_list
  : name_node { $$ = zm::ChainStart(zm::ActItem(*ctx, $1)); }
  | name_list COMMA name_node { $$ = zm::ChainAppend($1, zm::ActItem(*ctx, $3)); }
  ;

order_list
  : order_item { $$ = zm::ChainStart($1); }
  | order_list COMMA order_item { $$ = zm::ChainAppend($1, $3); }
  ;

order_item : expr opt_desc { $$ = zm::ActOrderItem(*ctx, $1, $2 != 0); } ;
opt_desc : %empty { $$ = 0; } | KW_ASC { $$ = 0; } | KW_DESC { $$ = 1; } ;

/* Search conditions and expressions. */

expr
  : disjunction
  | disjunction KW_IS_TRUE { $$ = zm::ActUnary(*ctx, DsOp::kIsTrue, $1, $2); }
  | disjunction KW_IS_FALSE { $$ = zm::ActUnary(*ctx, DsOp::kIsFalse, $1, $2); }
  | disjunction KW_IS_UNKNOWN { $$ = zm::ActUnary(*ctx, DsOp::kIsUnknown, $1, $2); }
  | disjunction KW_IS_NOT_TRUE
      { $$ = zm::ActUnary(*ctx, DsOp::kNot, zm::ActUnary(*ctx, DsOp::kIsTrue, $1, $2), $2); }
  | disjunction KW_IS_NOT_FALSE
      { $$ = zm::ActUnary(*ctx, DsOp::kNot, zm::ActUnary(*ctx, DsOp::kIsFalse, $1, $2), $2); }
  | disjunction KW_IS_NOT_UNKNOWN
      { $$ = zm::ActUnary(*ctx, DsOp::kNot, zm::ActUnary(*ctx, DsOp::kIsUnknown, $1, $2), $2); }
  ;

disjunction
  : conjunction
  | disjunction KW_OR conjunction { $$ = zm::ActBinary(*ctx, DsOp::kOr, $1, $3); }
  ;

conjunction
  : negation
  | negation KW_AND conjunction { $$ = zm::ActBinary(*ctx, DsOp::kAnd, $1, $3); }
  ;

negation
  : predicate
  | KW_NOT predicate { $$ = zm::ActUnary(*ctx, DsOp::kNot, $2, $1); }
  ;

predicate
  : concat
  | KW_EXISTS LP query_result RP { $$ = zm::ActExists(*ctx, $3, $1); }
  | concat comparison concat { $$ = zm::ActBinary(*ctx, static_cast<DsOp>($2), $1, $3); }
  | concat comparison KW_ANY LP query_result RP
      { $$ = zm::ActQuantified(*ctx, $1, static_cast<DsOp>($2), $5, false, $3); }
  | concat comparison KW_ALL LP query_result RP
      { $$ = zm::ActQuantified(*ctx, $1, static_cast<DsOp>($2), $5, true, $3); }
  | concat KW_LIKE concat { $$ = zm::ActBinary(*ctx, DsOp::kLike, $1, $3); }
  | concat KW_NOT_LIKE concat
      { $$ = zm::ActUnary(*ctx, DsOp::kNot, zm::ActBinary(*ctx, DsOp::kLike, $1, $3), $2); }
  | concat KW_IN LP expr_list RP { $$ = zm::ActInList(*ctx, $1, $4, false); }
  | concat KW_NOT_IN LP expr_list RP { $$ = zm::ActInList(*ctx, $1, $4, true); }
  | concat KW_IN LP select_block RP
      { $$ = zm::ActQuantified(*ctx, $1, DsOp::kEqual,
                               zm::ActFinishQuery(*ctx, zm::ActUnion(*ctx, $4, false, nullptr),
                                                  zm::DsExprChain{}, false), false, $2); }
  | concat KW_IN LP select_block KW_ORDER KW_BY order_list RP
      { $$ = zm::ActQuantified(*ctx, $1, DsOp::kEqual,
                               zm::ActFinishQuery(*ctx, zm::ActUnion(*ctx, $4, false, nullptr),
                                                  $7, true), false, $2); }
  | concat KW_NOT_IN LP select_block RP
      { $$ = zm::ActUnary(*ctx, DsOp::kNot, zm::ActQuantified(*ctx, $1, DsOp::kEqual,
                               zm::ActFinishQuery(*ctx, zm::ActUnion(*ctx, $4, false, nullptr),
                                                  zm::DsExprChain{}, false), false, $2), $2); }
  | concat KW_NOT_IN LP select_block KW_ORDER KW_BY order_list RP
      { $$ = zm::ActUnary(*ctx, DsOp::kNot, zm::ActQuantified(*ctx, $1, DsOp::kEqual,
                               zm::ActFinishQuery(*ctx, zm::ActUnion(*ctx, $4, false, nullptr),
                                                  $7, true), false, $2), $2); }
  | concat KW_IS_NULL { $$ = zm::ActUnary(*ctx, DsOp::kIsNull, $1, $2); }
  | concat KW_IS_NOT_NULL
      { $$ = zm::ActUnary(*ctx, DsOp::kNot, zm::ActUnary(*ctx, DsOp::kIsNull, $1, $2), $2); }
  | concat KW_BETWEEN concat KW_AND concat { $$ = zm::ActBetween(*ctx, $1, $3, $5, false); }
  | concat KW_NOT_BETWEEN concat KW_AND concat { $$ = zm::ActBetween(*ctx, $1, $3, $5, true); }
  ;

comparison
  : EQ { $$ = static_cast<int32_t>(DsOp::kEqual); }
  | NOT_EQUAL { $$ = static_cast<int32_t>(DsOp::kNotEqual); }
  | NOT_EQUAL_BANG { $$ = static_cast<int32_t>(DsOp::kNotEqual); }
  | LT { $$ = static_cast<int32_t>(DsOp::kLess); }
  | GT { $$ = static_cast<int32_t>(DsOp::kGreater); }
  | LESS_EQUAL { $$ = static_cast<int32_t>(DsOp::kLessEqual); }
  | GREATER_EQUAL { $$ = static_cast<int32_t>(DsOp::kGreaterEqual); }
  | NOT_LESS { $$ = static_cast<int32_t>(DsOp::kGreaterEqual); }
  | NOT_GREATER { $$ = static_cast<int32_t>(DsOp::kLessEqual); }
  ;

concat
  : additive
  | concat CONCAT additive { $$ = zm::ActBinary(*ctx, DsOp::kConcat, $1, $3); }
  ;

additive
  : multiplicative
  | additive PLUS multiplicative { $$ = zm::ActBinary(*ctx, DsOp::kAdd, $1, $3); }
  | additive MINUS multiplicative { $$ = zm::ActBinary(*ctx, DsOp::kSubtract, $1, $3); }
  ;

multiplicative
  : bitwise
  | multiplicative STAR bitwise { $$ = zm::ActBinary(*ctx, DsOp::kMultiply, $1, $3); }
  | multiplicative SLASH bitwise { $$ = zm::ActBinary(*ctx, DsOp::kDivide, $1, $3); }
  | multiplicative PERCENT bitwise { $$ = zm::ActBinary(*ctx, DsOp::kModulo, $1, $3); }
  ;

bitwise
  : complement
  | bitwise AMP complement { $$ = zm::ActBinary(*ctx, DsOp::kBitAnd, $1, $3); }
  | bitwise BAR complement { $$ = zm::ActBinary(*ctx, DsOp::kBitOr, $1, $3); }
  | bitwise CARET complement { $$ = zm::ActBinary(*ctx, DsOp::kBitXor, $1, $3); }
  ;

complement
  : signed
  | TILDE signed { $$ = zm::ActUnary(*ctx, DsOp::kBitNot, $2, $1); }
  ;

signed
  : primary
  | MINUS signed { $$ = zm::ActUnary(*ctx, DsOp::kNegate, $2, $1); }
  | PLUS signed { $$ = $2; }
  ;

primary
  : KW_NULL { $$ = zm::DsMakeNullConstant(ctx->arena, $1.offset); }
  | STRING { $$ = zm::ActString(*ctx, $1); }
  | INTEGER { $$ = zm::ActInteger(*ctx, $1); }
  | DECIMAL { $$ = zm::ActDecimal(*ctx, $1); }
  | APPROX { $$ = zm::ActApproximate(*ctx, $1); }
  | LONGHEX { $$ = zm::ActLongHex(*ctx, $1); }
  | HOSTVAR { $$ = zm::ActHostVariable(*ctx, $1); }
  | KW_SQLCODE { $$ = zm::ActSqlcode(*ctx, $1); }
  | KW_CURRENT_DATE { $$ = zm::ActNiladicCall(*ctx, $1, "today"); }
  | KW_CURRENT_TIME { $$ = zm::ActNiladicCall(*ctx, $1, "now"); }
  | KW_CURRENT_TIMESTAMP { $$ = zm::ActNiladicCall(*ctx, $1, "now"); }
  | KW_CURRENT_UTC_TIMESTAMP { $$ = zm::ActNiladicCall(*ctx, $1, "now_utc"); }
  | IDENT { $$ = zm::ActName(*ctx, $1); }
  | IDENT DOT IDENT { $$ = zm::ActQualified(*ctx, $1, $3); }
  | IDENT DOT IDENT DOT IDENT { $$ = zm::ActQualified(*ctx, $3, $5); }
  | func_name LP RP { $$ = zm::ActCall(*ctx, $1, zm::DsExprChain{}, false); }
  | func_name LP STAR RP { $$ = zm::ActCall(*ctx, $1, zm::DsExprChain{}, true); }
  | func_name LP arguments RP { $$ = zm::ActCall(*ctx, $1, $3, false); }
  | KW_CAST LP expr KW_AS data_type RP
      { $$ = zm::DsMakeCastNode(ctx->arena, $3, $5.code, $5.width, $1.offset); }
  | KW_CONVERT LP data_type COMMA RP { $$ = zm::ActConvert(*ctx, $1, $3, zm::DsExprChain{}, false); }
  | KW_CONVERT LP data_type COMMA STAR RP
      { $$ = zm::ActConvert(*ctx, $1, $3, zm::DsExprChain{}, true); }
  | KW_CONVERT LP data_type COMMA arguments RP { $$ = zm::ActConvert(*ctx, $1, $3, $5, false); }
  | case_expr
  | if_expr
  | LP expr RP { $$ = $2; }
  | LP select_block RP
      { $$ = zm::ActScalarSubquery(*ctx, $2, zm::DsExprChain{}, false, $1); }
  | LP select_block KW_ORDER KW_BY order_list RP
      { $$ = zm::ActScalarSubquery(*ctx, $2, $5, true, $1); }
  ;

func_name : IDENT | KW_CHAR | KW_DATE | KW_DATETIME | KW_LEFT | KW_TRUNCATE ;

arguments
  : argument { $$ = zm::ChainStart($1); }
  | arguments COMMA argument { $$ = zm::ChainAppend($1, $3); }
  ;

argument
  : expr { $$ = zm::ActArgument(*ctx, $1, false); }
  | KW_DISTINCT expr { $$ = zm::ActArgument(*ctx, $2, true); }
  ;

expr_list
  : expr { $$ = zm::ChainStart(zm::DsMakeList(ctx->arena, $1, DsOp::kValueList, $1->position)); }
  | expr_list COMMA expr
      { $$ = zm::ChainAppend($1, zm::DsMakeList(ctx->arena, $3, DsOp::kValueList, $3->position)); }
  ;

case_expr
  : KW_CASE when_list opt_else case_end { $$ = zm::ActCase(*ctx, nullptr, $2, $3); }
  | KW_CASE expr when_list opt_else case_end { $$ = zm::ActCase(*ctx, $2, $3, $4); }
  ;

case_end : KW_END | KW_END KW_CASE ;

when_list
  : KW_WHEN expr KW_THEN expr { $$ = zm::IfChainAppend(zm::DsExprChain{}, zm::ActWhen(*ctx, $2, $4, $1)); }
  | when_list KW_WHEN expr KW_THEN expr { $$ = zm::IfChainAppend($1, zm::ActWhen(*ctx, $3, $5, $2)); }
  ;

opt_else : %empty { $$ = nullptr; } | KW_ELSE expr { $$ = $2; } ;

if_expr
  : KW_IF expr KW_THEN expr opt_else if_end { $$ = zm::ActIf(*ctx, $2, $4, $5, $1); }
  ;

if_end : KW_ENDIF | KW_END KW_IF ;

/* Data types. */

data_type
  : KW_BIGINT { $$ = zm::ActType(SqlType::kBigint, 8); }
  | KW_BIT { $$ = zm::ActType(SqlType::kBit, 1); }
  | KW_INT { $$ = zm::ActType(SqlType::kInteger, 4); }
  | KW_INTEGER { $$ = zm::ActType(SqlType::kInteger, 4); }
  | KW_SMALLINT { $$ = zm::ActType(SqlType::kSmallint, 2); }
  | KW_TINYINT { $$ = zm::ActType(SqlType::kTinyint, 1); }
  | KW_UNSIGNED KW_TINYINT { $$ = zm::ActType(SqlType::kTinyint, 1); }
  | KW_UNSIGNED KW_BIGINT { $$ = zm::ActType(SqlType::kUnsignedBigint, 8); }
  | KW_UNSIGNED KW_INT { $$ = zm::ActType(SqlType::kUnsignedInt, 4); }
  | KW_UNSIGNED KW_INTEGER { $$ = zm::ActType(SqlType::kUnsignedInt, 4); }
  | KW_UNSIGNED KW_SMALLINT { $$ = zm::ActType(SqlType::kUnsignedSmallint, 2); }
  | KW_REAL { $$ = zm::ActType(SqlType::kFloat, 4); }
  | KW_FLOAT { $$ = zm::ActType(SqlType::kFloat, 4); }
  | KW_FLOAT LP INTEGER RP { $$ = zm::ActFloatType(*ctx, $3); }
  | KW_DOUBLE { $$ = zm::ActType(SqlType::kDouble, 8); }
  | KW_DOUBLE KW_PRECISION { $$ = zm::ActType(SqlType::kDouble, 8); }
  | KW_DATE { $$ = zm::ActType(SqlType::kDate, 8); }
  | KW_DATETIME { $$ = zm::ActType(SqlType::kTimestamp, 8); }
  | KW_TIMESTAMP { $$ = zm::ActType(SqlType::kTimestamp, 8); }
  | KW_TIME { $$ = zm::ActType(SqlType::kTime, 8); }
  | KW_TIMESTAMP_WITH_TIME_ZONE { $$ = zm::ActType(SqlType::kTimestampTz, 10); }
  | KW_DATETIMEOFFSET { $$ = zm::ActType(SqlType::kTimestampTz, 10); }
  | char_word { $$ = zm::ActType(SqlType::kVarchar, 0); }
  | char_word LP INTEGER RP { $$ = zm::ActSizedType(*ctx, SqlType::kVarchar, $3); }
  | KW_LONG KW_VARCHAR { $$ = zm::ActType(SqlType::kLongVarchar, 32767); }
  | KW_BINARY { $$ = zm::ActType(SqlType::kBinary, 1); }
  | KW_VARBINARY { $$ = zm::ActType(SqlType::kBinary, 1); }
  | KW_BINARY LP INTEGER RP { $$ = zm::ActSizedType(*ctx, SqlType::kBinary, $3); }
  | KW_VARBINARY LP INTEGER RP { $$ = zm::ActSizedType(*ctx, SqlType::kBinary, $3); }
  | KW_LONG KW_BINARY { $$ = zm::ActType(SqlType::kLongBinary, 32767); }
  | KW_LONG KW_VARBINARY { $$ = zm::ActType(SqlType::kLongBinary, 32767); }
  | numeric_word { $$ = zm::ActNumericType(*ctx, nullptr, nullptr); }
  | numeric_word LP INTEGER RP { $$ = zm::ActNumericType(*ctx, &$3, nullptr); }
  | numeric_word LP INTEGER COMMA INTEGER RP { $$ = zm::ActNumericType(*ctx, &$3, &$5); }
  | KW_UNIQUEIDENTIFIER { $$ = zm::ActType(SqlType::kUniqueidentifier, 16); }
  | KW_ST_GEOMETRY { $$ = zm::ActType(SqlType::kGeometry, 32767); }
  | KW_ST_GEOMETRY LP IDENT EQ INTEGER RP { $$ = zm::ActGeometryType(*ctx, $3, $5); }
  ;

char_word : KW_CHAR | KW_CHARACTER | KW_VARCHAR | KW_CHARACTER KW_VARYING ;
numeric_word : KW_DEC | KW_DECIMAL | KW_NUMERIC ;

/* Data manipulation. */

insert_statement
  : KW_INSERT opt_into table_name opt_column_list
      { zm::ActInsert(*ctx, $3, $4, $4.head != nullptr, ctx->token); }
    insert_source
  ;

opt_column_list : %empty { $$ = zm::DsExprChain{}; } | LP name_list RP { $$ = $2; } ;

insert_source
  : %empty { zm::ActInsertValues(*ctx, zm::DsExprChain{}); }
  | KW_VALUES LP expr_list RP { zm::ActInsertValues(*ctx, $3); }
  | insert_query opt_force_order { zm::ActInsertQuery(*ctx, $1); }
  ;

insert_query
  : select_block
      { $$ = zm::ActFinishQuery(*ctx, zm::ActUnion(*ctx, $1, false, nullptr), zm::DsExprChain{}, false); }
  | select_block KW_ORDER KW_BY order_list
      { $$ = zm::ActFinishQuery(*ctx, zm::ActUnion(*ctx, $1, false, nullptr), $4, true); }
  | select_block KW_UNION opt_union_kind query_expr
      { $$ = zm::ActFinishQuery(*ctx, zm::ActUnion(*ctx, $1, $3 != 0, $4), zm::DsExprChain{}, false); }
  | select_block KW_UNION opt_union_kind query_expr KW_ORDER KW_BY order_list
      { $$ = zm::ActFinishQuery(*ctx, zm::ActUnion(*ctx, $1, $3 != 0, $4), $7, true); }
  ;

set_list
  : set_target EQ expr
      { $$ = zm::ChainStart(zm::ActItem(*ctx, $1)); $$.tail->then_expr = zm::ActItem(*ctx, $3); }
  | set_list COMMA set_target EQ expr
      { $$ = zm::ChainAppend($1, zm::ActItem(*ctx, $3)); $$.tail->then_expr = zm::ActItem(*ctx, $5); }
  ;

set_target : IDENT { $$ = zm::ActName(*ctx, $1); } ;

/* Definitions. */

create_statement
  : KW_CREATE opt_table_word opt_if_not_exists ddl_table_name
      { zm::ActTableTarget(*ctx, $4);
        ctx->statement.kind = SqlStatementKind::kCreateTable; }
    LP table_elements opt_comma RP
  | KW_CREATE opt_unique KW_INDEX opt_if_not_exists KW_ON ddl_table_name key_columns with_hash
      { zm::ActCreateIndex(*ctx, $2 != 0, nullptr, $6, $7);
        zm::ActHashSize(*ctx, ctx->statement.index, $8.kind ? &$8 : nullptr, &$8); }
  | KW_CREATE opt_unique KW_INDEX opt_if_not_exists IDENT KW_ON ddl_table_name key_columns with_hash
      { zm::ActCreateIndex(*ctx, $2 != 0, &$5, $7, $8);
        zm::ActHashSize(*ctx, ctx->statement.index, $9.kind ? &$9 : nullptr, &$9); }
  | KW_CREATE KW_PUBLICATION opt_if_not_exists ddl_table_name LP articles RP
      { ctx->statement.kind = SqlStatementKind::kCreatePublication;
        ctx->statement.publication = $4; ctx->statement.articles = $6;
        zm::ActRefuseHostVariables(*ctx); }
  | KW_CREATE KW_SYNCHRONIZATION IDENT IDENT STRING
      { zm::ExpectContextWord(*ctx, $3, "profile");
        zm::ActProfile(*ctx, SqlStatementKind::kCreateSyncProfile, &$4, &$5); }
  | KW_CREATE KW_OR IDENT KW_SYNCHRONIZATION IDENT IDENT STRING
      { zm::ExpectContextWord(*ctx, $3, "replace"); zm::ExpectContextWord(*ctx, $5, "profile");
        zm::ActProfile(*ctx, SqlStatementKind::kCreateOrReplaceSyncProfile, &$6, &$7); }
  ;

opt_table_word : %empty | KW_TABLE ;
opt_comma : %empty | COMMA ;
opt_unique : %empty { $$ = 0; } | KW_UNIQUE { $$ = 1; } ;

opt_if_not_exists
  : %empty
  | KW_IF KW_NOT KW_EXISTS { ctx->statement.if_not_exists = true; }
  ;

opt_if_exists
  : %empty
  | KW_IF KW_EXISTS { ctx->statement.if_exists = true; }
  ;

ddl_table_name
  : IDENT { $$ = zm::ActDdlName(*ctx, $1); }
  | IDENT DOT IDENT { $$ = zm::ActDdlName(*ctx, $3); }
  ;

table_elements
  : table_element
  | table_elements COMMA table_element
  ;

table_element
  : column_definition
  | table_constraint { zm::ActAddConstraint(*ctx, $1); }
  | KW_SYNCHRONIZE sync_value { zm::ActSyncClause(*ctx, static_cast<uint8_t>($2), $1); }
  ;

sync_value
  : KW_ON { $$ = zm::kSyncOn; }
  | KW_OFF { $$ = zm::kSyncOff; }
  | KW_ALL { $$ = zm::kSyncAll; }
  | KW_DOWNLOAD { $$ = zm::kSyncDownload; }
  ;

column_definition
  : IDENT data_type { zm::ActColumnHead(*ctx, $1, $2, true); } column_attributes
      { zm::ActColumnEnd(*ctx); }
  ;

column_attributes : %empty | column_attributes column_attribute ;

column_attribute
  : KW_NULL { zm::ActColumnNull(*ctx, true, $1); }
  | KW_NOT_NULL { zm::ActColumnNull(*ctx, false, $1); }
  | KW_UNIQUE { zm::ActColumnUnique(*ctx, false, $1); }
  | KW_PRIMARY_KEY { zm::ActColumnUnique(*ctx, true, $1); }
  | KW_DEFAULT default_value { zm::ActDefaultWritten(*ctx, $1); }
  | IDENT KW_AS IDENT LP IDENT RP
  | KW_CASCADE KW_DELETE
  ;

default_value
  : KW_AUTOINCREMENT { zm::ActColumnDefault(*ctx, DsDefaultKind::kAutoincrement, nullptr); }
  | KW_CURRENT_DATE { zm::ActColumnDefault(*ctx, DsDefaultKind::kCurrentDate, nullptr); }
  | KW_CURRENT_TIME { zm::ActColumnDefault(*ctx, DsDefaultKind::kCurrentTime, nullptr); }
  | KW_CURRENT_TIMESTAMP
      { zm::ActColumnDefault(*ctx, DsDefaultKind::kCurrentTimestamp, nullptr); }
  | KW_NULL { zm::ActColumnDefault(*ctx, DsDefaultKind::kNull, nullptr); }
  | KW_CURRENT_UTC_TIMESTAMP
      { zm::ActColumnDefault(*ctx, DsDefaultKind::kCurrentUtcTimestamp, nullptr); }
  | INTEGER { zm::ActColumnDefault(*ctx, DsDefaultKind::kLiteral, &$1); }
  | DECIMAL { zm::ActColumnDefault(*ctx, DsDefaultKind::kLiteral, &$1); }
  | LONGHEX { zm::ActColumnDefault(*ctx, DsDefaultKind::kLiteral, &$1); }
  | STRING { zm::ActColumnDefault(*ctx, DsDefaultKind::kLiteral, &$1); }
  | KW_GLOBAL KW_AUTOINCREMENT opt_partition
      { zm::ActColumnDefault(*ctx, DsDefaultKind::kGlobalAutoincrement,
                             $3.kind ? &$3 : nullptr); }
  | IDENT LP RP { zm::ActNewIdDefault(*ctx, $1); }
  | IDENT LP STRING COMMA STRING RP { zm::ActColumnDefault(*ctx, DsDefaultKind::kNone, nullptr); }
  ;

opt_partition
  : %empty { $$ = zm::DsToken{}; }
  | LP INTEGER RP { $$ = $2; }
  | LP DECIMAL RP { $$ = $2; }
  ;

table_constraint
  : constraint_body { $$ = $1; }
  | KW_CONSTRAINT IDENT { zm::ActConstraintName(*ctx, &$2); } constraint_body { $$ = $4; }
  ;

constraint_body
  : KW_PRIMARY_KEY key_columns with_hash
      { $$ = zm::ActPrimaryKey(*ctx, $2, $1); zm::ActHashSize(*ctx, $$, $3.kind ? &$3 : nullptr, &$3); }
  | KW_UNIQUE key_columns with_hash
      { $$ = zm::ActUniqueConstraint(*ctx, $2, $1);
        zm::ActHashSize(*ctx, $$, $3.kind ? &$3 : nullptr, &$3); }
  | opt_not_null KW_FOREIGN_KEY key_columns KW_REFERENCES ddl_table_name key_columns
    opt_check_on_commit with_hash
      { $$ = zm::ActForeignKey(*ctx, $1 != 0, nullptr, $3, $5, $6, $7 != 0, $2);
        zm::ActHashSize(*ctx, $$, $8.kind ? &$8 : nullptr, &$8); }
  | opt_not_null KW_FOREIGN_KEY IDENT key_columns KW_REFERENCES ddl_table_name key_columns
    opt_check_on_commit with_hash
      { $$ = zm::ActForeignKey(*ctx, $1 != 0, &$3, $4, $6, $7, $8 != 0, $2);
        zm::ActHashSize(*ctx, $$, $9.kind ? &$9 : nullptr, &$9); }
  ;

opt_not_null : %empty { $$ = 0; } | KW_NOT_NULL { $$ = 1; } ;
opt_check_on_commit : %empty { $$ = 0; } | KW_CHECK_ON_COMMIT { $$ = 1; } ;

key_columns : LP key_list RP { $$ = $2; } ;

key_list
  : IDENT opt_desc { $$ = zm::ActKeyColumn(*ctx, $1, $2 != 0); }
  | key_list COMMA IDENT opt_desc { $$ = zm::ActKeyAppend($1, zm::ActKeyColumn(*ctx, $3, $4 != 0)); }
  ;

with_hash
  : %empty { $$ = zm::DsToken{}; }
  | KW_WITH IDENT IDENT IDENT INTEGER
      { zm::ExpectContextWord(*ctx, $2, "max"); zm::ExpectContextWord(*ctx, $3, "hash");
        zm::ExpectContextWord(*ctx, $4, "size"); $$ = $5; $$.kind = $1.kind; }
  ;

alter_table_statement
  : KW_ALTER KW_TABLE ddl_table_name
      { zm::ActTableTarget(*ctx, $3);
        ctx->in_alter_table = true; }
    alter_table_clause
  ;

alter_table_clause
  : KW_ADD column_definition { ctx->statement.kind = SqlStatementKind::kAddColumn; }
  | KW_ADD table_constraint { zm::ActAddConstraint(*ctx, $2); }
  | KW_ALTER IDENT
      { zm::DsTypeSpec none{}; zm::ActColumnHead(*ctx, $2, none, false);
        ctx->statement.kind = SqlStatementKind::kAlterColumn; }
    column_attributes { zm::ActColumnEnd(*ctx); }
  | KW_ALTER IDENT data_type
      { zm::ActColumnHead(*ctx, $2, $3, true); ctx->statement.kind = SqlStatementKind::kAlterColumn; }
    column_attributes { zm::ActColumnEnd(*ctx); }
  | KW_ALTER KW_SYNCHRONIZE sync_value
      { ctx->statement.kind = SqlStatementKind::kAlterSynchronize;
        zm::ActSyncClause(*ctx, static_cast<uint8_t>($3), $2); }
  | KW_DROP IDENT
      { ctx->statement.kind = SqlStatementKind::kDropColumn;
        ctx->statement.name_operand = zm::ActName(*ctx, $2); }
  | KW_DROP KW_CONSTRAINT name_or_string
      { ctx->statement.kind = SqlStatementKind::kDropConstraint;
        ctx->statement.new_name = $3.kind == IDENT ? zm::ActDdlName(*ctx, $3)
                                                    : zm::ActDecodedString(*ctx, $3); }
  | KW_RENAME name_or_string
      { ctx->statement.kind = SqlStatementKind::kRenameTable;
        ctx->statement.new_name = $2.kind == IDENT ? zm::ActDdlName(*ctx, $2)
                                                    : zm::ActDecodedString(*ctx, $2); }
  | KW_RENAME IDENT KW_TO IDENT
      { ctx->statement.kind = SqlStatementKind::kRenameColumn;
        ctx->statement.name_operand = zm::ActName(*ctx, $2);
        ctx->statement.new_name = zm::ActDdlName(*ctx, $4); }
  | KW_RENAME KW_CONSTRAINT IDENT KW_TO IDENT
      { ctx->statement.kind = SqlStatementKind::kRenameConstraint;
        ctx->statement.name_operand = zm::ActName(*ctx, $3);
        ctx->statement.new_name = zm::ActDdlName(*ctx, $5); }
  ;

name_or_string : IDENT | STRING ;

articles
  : article
  | articles COMMA article { $$ = zm::ActArticleAppend($1, $3); }
  ;

article
  : KW_TABLE ddl_table_name { $$ = zm::ActArticle(*ctx, $2, nullptr, nullptr); }
  | KW_TABLE ddl_table_name KW_WHERE expr { $$ = zm::ActArticle(*ctx, $2, $4, &$3); }
  ;

publication_clause
  : KW_ADD article
      { ctx->statement.kind = SqlStatementKind::kAddArticle; ctx->statement.articles = $2;
        zm::ActRefuseHostVariables(*ctx); }
  | KW_ALTER article
      { ctx->statement.kind = SqlStatementKind::kAlterArticle; ctx->statement.articles = $2;
        zm::ActRefuseHostVariables(*ctx); }
  | KW_DELETE KW_TABLE ddl_table_name
      { ctx->statement.kind = SqlStatementKind::kDropArticle;
        ctx->statement.articles = zm::ActArticle(*ctx, $3, nullptr, nullptr); }
  | KW_DROP KW_TABLE ddl_table_name
      { ctx->statement.kind = SqlStatementKind::kDropArticle;
        ctx->statement.articles = zm::ActArticle(*ctx, $3, nullptr, nullptr); }
  | KW_RENAME name_or_string
      { ctx->statement.kind = SqlStatementKind::kRenamePublication;
        ctx->statement.new_name = $2.kind == IDENT ? zm::ActDdlName(*ctx, $2)
                                                    : zm::ActDecodedString(*ctx, $2); }
  ;

drop_statement
  : KW_DROP KW_TABLE opt_if_exists ddl_table_name
      { ctx->statement.kind = SqlStatementKind::kDropTable; ctx->statement.table_name = $4; }
  | KW_DROP KW_INDEX opt_if_exists IDENT
      { zm::ActCreateIndex(*ctx, false, &$4, zm::DsName{}, nullptr);
        ctx->statement.kind = SqlStatementKind::kDropIndex; }
  | KW_DROP KW_INDEX opt_if_exists IDENT DOT IDENT
      { zm::ActCreateIndex(*ctx, false, &$6, zm::ActDdlName(*ctx, $4), nullptr);
        ctx->statement.kind = SqlStatementKind::kDropIndex; }
  | KW_DROP KW_PUBLICATION opt_if_exists name_list
      { ctx->statement.kind = SqlStatementKind::kDropPublication;
        ctx->statement.publication_names = $4.head; }
  | KW_DROP KW_SYNCHRONIZATION IDENT opt_if_exists IDENT
      { zm::ExpectContextWord(*ctx, $3, "profile");
        zm::ActProfile(*ctx, SqlStatementKind::kDropSyncProfile, &$5, nullptr); }
  | KW_DROP KW_USER IDENT
      { ctx->statement.kind = SqlStatementKind::kDropUser;
        ctx->statement.name_operand = zm::ActName(*ctx, $3); }
  ;

opt_option_value
  : %empty { $$ = zm::DsToken{}; }
  | IDENT
  | INTEGER
  | STRING
  ;

load_statement
  : KW_LOAD opt_into KW_TABLE table_name LP name_list RP KW_FROM name_or_string
      { zm::ActInsert(*ctx, $4, $6, true, $3);
        zm::ActRootOverScan(*ctx);
        ctx->statement.kind = SqlStatementKind::kLoadTable;
        ctx->statement.name_operand = $9.kind == IDENT ? zm::ActName(*ctx, $9)
                                                        : zm::ActVarcharOperand(*ctx, $9); }
    load_options
  ;

load_options : %empty | load_options load_option ;

load_option
  : KW_CHECK KW_CONSTRAINTS on_off
      { zm::ActLoadOption(*ctx, zm::kKwConstraints, $1, $3 ? $2 : zm::DsToken{}); }
  | KW_COMPUTES on_off { zm::ActLoadOption(*ctx, zm::kKwComputes, $1, $2 ? $1 : zm::DsToken{}); }
  | KW_DEFAULTS on_off { zm::ActLoadOption(*ctx, zm::kKwDefaults, $1, $2 ? $1 : zm::DsToken{}); }
  | KW_DELIMITED KW_BY name_or_string { zm::ActLoadOption(*ctx, zm::kKwDelimited, $1, $3); }
  | KW_ENCODING name_or_string { zm::ActLoadOption(*ctx, zm::kKwEncoding, $1, $2); }
  | KW_ESCAPES on_off { zm::ActLoadOption(*ctx, zm::kKwEscapes, $1, $2 ? $1 : zm::DsToken{}); }
  | KW_QUOTES on_off { zm::ActLoadOption(*ctx, zm::kKwQuotes, $1, $2 ? $1 : zm::DsToken{}); }
  | KW_FORMAT name_or_string { zm::ActLoadOption(*ctx, zm::kKwFormat, $1, $2); }
  | KW_ORDER on_off
  | KW_SKIP INTEGER { zm::ActLoadOption(*ctx, zm::kKwSkip, $1, $2); }
  | KW_STRIP KW_ON { zm::ActLoadOption(*ctx, zm::kKwStrip, $1, $2); }
  | KW_STRIP KW_OFF { zm::ActLoadOption(*ctx, zm::kKwStrip, $1, $2); }
  | KW_STRIP KW_BOTH { zm::ActLoadOption(*ctx, zm::kKwStrip, $1, $2); }
  | KW_WITH KW_CHECKPOINT on_off
      { zm::ActLoadOption(*ctx, zm::kKwCheckpoint, $1, $3 ? $1 : zm::DsToken{}); }
  ;

on_off : KW_ON { $$ = 1; } | KW_OFF { $$ = 0; } ;

sync_statement
  : KW_SYNCHRONIZE IDENT IDENT
      { zm::ExpectContextWord(*ctx, $2, "profile");
        zm::ActProfile(*ctx, SqlStatementKind::kSynchronize, &$3, nullptr); }
  | KW_SYNCHRONIZE IDENT IDENT IDENT STRING
      { zm::ExpectContextWord(*ctx, $2, "profile"); zm::ExpectContextWord(*ctx, $4, "merge");
        zm::ActProfile(*ctx, SqlStatementKind::kSynchronize, &$3, &$5); }
  | KW_SYNCHRONIZE IDENT STRING
      { zm::ExpectContextWord(*ctx, $2, "using");
        zm::ActProfile(*ctx, SqlStatementKind::kSynchronize, nullptr, &$3); }
  | KW_ALTER KW_SYNCHRONIZATION IDENT IDENT IDENT STRING
      { zm::ExpectContextWord(*ctx, $3, "profile");
        SqlStatementKind kind = SqlStatementKind::kReplaceSyncProfile;
        if (zm::IsContextWord($5, "merge")) {
          kind = SqlStatementKind::kMergeSyncProfile;
        } else {
          zm::ExpectContextWord(*ctx, $5, "replace");
        }
        zm::ActProfile(*ctx, kind, &$4, &$6); }
  ;

user_statement
  : KW_CREATE KW_USER IDENT KW_IDENTIFIED KW_BY name_or_string
      { ctx->statement.kind = SqlStatementKind::kCreateUser;
        ctx->statement.name_operand = zm::ActName(*ctx, $3);
        ctx->statement.value_operand = zm::ActVarcharOperand(*ctx, $6); }
  | KW_ALTER KW_USER IDENT KW_IDENTIFIED KW_BY name_or_string
      { ctx->statement.kind = SqlStatementKind::kAlterUser;
        ctx->statement.name_operand = zm::ActName(*ctx, $3);
        ctx->statement.value_operand = zm::ActVarcharOperand(*ctx, $6); }
  ;

%%

int zmsqllex(ZMSQLSTYPE* value, zm::DsParseContext* ctx) {
  zm::DsNextToken(*ctx);
  value->tok = ctx->token;
  return ctx->token.kind;
}

void zmsqlerror(zm::DsParseContext*, const char*) {}

namespace zm {

int DsRunParser(DsParseContext& context) { return zmsqlparse(&context); }

int DsParseAction(uint8_t token_kind, int state, int* action) {
  if (state < 0 || state >= YYNSTATES) return kParseSyntaxError;
  const int raw_kind = token_kind;
  const int token = YYTRANSLATE(raw_kind);
  int n = yypact[state];
  if (!yypact_value_is_default(n)) {
    n += token;
    if (0 <= n && n <= YYLAST && yycheck[n] == token) {
      const int entry = yytable[n];
      if (entry > 0) {
        *action = entry;
        return 0;
      }
      if (yytable_value_is_error(entry)) return kParseSyntaxError;
      *action = -entry + kParseReduceBase;
      return 0;
    }
  }
  const int rule = yydefact[state];
  if (rule == 0) return kParseSyntaxError;
  *action = rule + kParseReduceBase;
  return 0;
}

int DsParseGoto(int state, int rule) {
  const int lhs = yyr1[rule] - YYNTOKENS;
  const int n = yypgoto[lhs] + state;
  if (0 <= n && n <= YYLAST && yycheck[n] == state) return yytable[n];
  return yydefgoto[lhs];
}

}  // namespace zm

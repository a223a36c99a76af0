/*
 * Declares the actions a table-driven SQL parser runs to turn tokens and finished parts into
 * expression nodes, operator trees and statement fields. Parts are handed upward in small structs:
 * expression lists as DsExprChain, select options as DsSelectHead, UNION terms as DsUnionChain.
 * ActFinishQuery folds the terms into one tree, and ActQueryStatement or ActInsertQuery stores
 * that tree in the statement. The shared DsParseContext gives the actions the arena, the statement
 * and the way to raise an error.
 */
#pragma once

#include <cstdint>

#include "zmprov/engine/value/sql_type.h"
#include "zmprov/query/parse/parse_context.h"
#include "zmprov/query/parse/token_kind.h"

namespace zm {

// The pieces the grammar's actions build. All are plain values or arena records, so the parser
// may copy them freely and an unwinding parse leaks nothing.
struct DsExprChain {
  // Null in an empty chain. A cell holds its value in left and links to the next cell through
  // right.
  DsExpr* head;
  // The last cell, at hand for an append without a walk from the head.
  DsExpr* tail;
};
struct DsTypeSpec {
  uint8_t code;
  uint16_t width;
};
struct DsSelectHead {
  // ActSelectBlock copies both numbers and the flag without a check, so read has_row_limit before
  // using them.
  uint32_t row_count;
  uint32_t first_row;
  bool has_row_limit;
  bool distinct;
};
struct DsUnionChain {
  // One SELECT block or nested query; the chain keeps the terms in the order written.
  DsDfo* term;
  bool distinct;  // the UNION that joins this term to the next one removes duplicates
  // Null in the last link, whose distinct flag ActFinishQuery ignores because no term follows.
  DsUnionChain* next;
};

// Look-ups over the generated parse tables. DsParseAction gives 0 with the action for a
// look-ahead token in a state (a shift: the next state; a reduction: kParseReduceBase + rule),
// or kParseSyntaxError. DsParseGoto gives the state entered after reducing by a rule.
inline constexpr int kParseSyntaxError = 2;
// An action of 65536 + 7 = 65543 means reduce by rule 7, while 7 alone means shift to state 7.
// State numbers must therefore stay below this base.
inline constexpr int kParseReduceBase = 1 << 16;
int DsParseAction(uint8_t token_kind, int state, int* action);
int DsParseGoto(int state, int rule);

DsExprChain ChainStart(DsExpr* cell);
// The chain goes in and comes back by value, so the caller must keep the result. An empty chain is
// a valid start: ActSelectBlock and ActUpdate begin with one.
DsExprChain ChainAppend(DsExprChain chain, DsExpr* cell);
DsExprChain IfChainAppend(DsExprChain chain, DsExpr* branch);

void ExpectContextWord(DsParseContext& c, const DsToken& token, const char* word);
bool IsContextWord(const DsToken& token, const char* word);
DsName ActDdlName(DsParseContext& c, const DsToken& token);
// Gets no context, so it has no arena to copy into and cannot raise through DsRaise.
DsName ActPlainName(const DsToken& token);
// The decoded text of a string literal, in the arena.
DsName ActDecodedString(DsParseContext& c, const DsToken& token);

// Expressions.
DsExpr* ActName(DsParseContext& c, const DsToken& token);
DsExpr* ActQualified(DsParseContext& c, const DsToken& qualifier, const DsToken& column);
DsExpr* ActString(DsParseContext& c, const DsToken& token);
DsExpr* ActInteger(DsParseContext& c, const DsToken& token);
DsExpr* ActDecimal(DsParseContext& c, const DsToken& token);
DsExpr* ActApproximate(DsParseContext& c, const DsToken& token);
DsExpr* ActLongHex(DsParseContext& c, const DsToken& token);
DsExpr* ActHostVariable(DsParseContext& c, const DsToken& token);
DsExpr* ActSqlcode(DsParseContext& c, const DsToken& token);
DsExpr* ActNiladicCall(DsParseContext& c, const DsToken& token, const char* function);
DsExpr* ActArgument(DsParseContext& c, DsExpr* value, bool distinct);
DsExpr* ActCall(DsParseContext& c, const DsToken& name, DsExprChain args, bool star);
DsExpr* ActConvert(DsParseContext& c, const DsToken& token, DsTypeSpec type, DsExprChain args,
                   bool star);
DsExpr* ActBinary(DsParseContext& c, DsOp code, DsExpr* left, DsExpr* right);
DsExpr* ActUnary(DsParseContext& c, DsOp code, DsExpr* child, const DsToken& token);
DsExpr* ActBetween(DsParseContext& c, DsExpr* x, DsExpr* low, DsExpr* high, bool negated);
DsExpr* ActInList(DsParseContext& c, DsExpr* x, DsExprChain list, bool negated);
DsExpr* ActQuantified(DsParseContext& c, DsExpr* x, DsOp comparison, DsDfo* block, bool all,
                      const DsToken& token);
DsExpr* ActExists(DsParseContext& c, DsDfo* block, const DsToken& token);
DsExpr* ActScalarSubquery(DsParseContext& c, DsDfo* block, DsExprChain order, bool has_order,
                          const DsToken& token);
DsExpr* ActWhen(DsParseContext& c, DsExpr* condition, DsExpr* result, const DsToken& token);
DsExpr* ActCase(DsParseContext& c, DsExpr* operand, DsExprChain whens, DsExpr* else_expr);
DsExpr* ActIf(DsParseContext& c, DsExpr* condition, DsExpr* then_expr, DsExpr* else_expr,
              const DsToken& token);
DsExpr* ActOrderItem(DsParseContext& c, DsExpr* value, bool descending);
DsExpr* ActItem(DsParseContext& c, DsExpr* value);

// Types.
DsTypeSpec ActType(SqlType type, uint16_t width);
DsTypeSpec ActFloatType(DsParseContext& c, const DsToken& precision);
DsTypeSpec ActSizedType(DsParseContext& c, SqlType type, const DsToken& size);
DsTypeSpec ActNumericType(DsParseContext& c, const DsToken* precision, const DsToken* scale);
DsTypeSpec ActGeometryType(DsParseContext& c, const DsToken& word, const DsToken& srid);

// Queries.
DsSelectHead* ActSelectHead(DsParseContext& c, bool distinct, bool has_limit, uint32_t count,
                            uint32_t first);
// A null alias means the item has none. The result is a list cell around the value, ready to be
// chained.
DsExpr* ActSelectItem(DsParseContext& c, DsExpr* value, const DsToken* alias);
// from, where and having may be null, and group may be empty; head must be given. Aliases are
// checked for duplicates within this one block.
DsDfo* ActSelectBlock(DsParseContext& c, DsSelectHead* head, DsExprChain items, const DsToken* star,
                      DsDfo* from, DsExpr* where, DsExprChain group, DsExpr* having,
                      const DsToken* having_token);
// alias may be null. Name lengths are not checked here; the actions for changing statements check
// them first.
DsDfo* ActTableScan(DsParseContext& c, DsExpr* table, DsExpr* alias);
// Marks the given block itself and returns the same pointer, so the block must not be in use
// elsewhere in the tree.
DsDfo* ActDerivedTable(DsParseContext& c, DsDfo* block, const DsToken& name, DsExprChain columns);
// outer becomes the join's input and inner its second source; on is stored as the predicate just
// as it comes.
DsDfo* ActJoin(DsParseContext& c, DsDfoKind kind, DsDfo* outer, DsDfo* inner, DsExpr* on);
// Puts term in front of rest, so a chain is built from its last term backwards. distinct tells how
// term is joined to the first term of rest.
DsUnionChain* ActUnion(DsParseContext& c, DsDfo* term, bool distinct, DsUnionChain* rest);
// Expects at least one term. A single term comes back as it is; two or more come back under a new
// block that carries the ORDER BY.
DsDfo* ActFinishQuery(DsParseContext& c, DsUnionChain* chain, DsExprChain order, bool has_order);
// Call it once the whole query is built, since it looks for the first SELECT block below any
// unions.
void ActQueryStatement(DsParseContext& c, DsDfo* result);
// Raises at token when result is a UNION; a null result is accepted.
void ActForClause(DsParseContext& c, DsDfo* result, bool update, const DsToken& token);

// Data manipulation.
void ActInsert(DsParseContext& c, DsExpr* table, DsExprChain columns, bool has_columns,
               const DsToken& after_table);
// A plain root block over the statement's scan, as its plan root (LOAD TABLE).
void ActRootOverScan(DsParseContext& c);
// Completes what ActInsert began: that call sets the scan and target columns, this one the kind
// and the plan root.
void ActInsertValues(DsParseContext& c, DsExprChain values);
// Changes the query's own top block into the plan root, so result can no longer serve as a
// subquery.
void ActInsertQuery(DsParseContext& c, DsDfo* result);
// The new values are taken from the cells of names, where each assignment keeps its value in
// then_expr.
void ActUpdate(DsParseContext& c, DsExpr* table, DsExpr* alias, DsExprChain names,
               DsExprChain values, DsExpr* where);
// A null where leaves the scan unfiltered, so the statement covers all rows of the table.
void ActDelete(DsParseContext& c, DsExpr* table, DsExpr* alias, DsExpr* where);

// Definitions.
void ActTableTarget(DsParseContext& c, DsName name);
void ActColumnHead(DsParseContext& c, const DsToken& name, DsTypeSpec type, bool has_type);
void ActColumnNull(DsParseContext& c, bool nullable, const DsToken& token);
void ActColumnUnique(DsParseContext& c, bool primary, const DsToken& token);
void ActColumnDefault(DsParseContext& c, DsDefaultKind kind, const DsToken* text);
void ActColumnEnd(DsParseContext& c);
void ActNewIdDefault(DsParseContext& c, const DsToken& name);
// After a DEFAULT clause: a second one for the column raises -131 at its DEFAULT word.
void ActDefaultWritten(DsParseContext& c, const DsToken& word);
DsKeyColumn* ActKeyColumn(DsParseContext& c, const DsToken& name, bool descending);
DsKeyColumn* ActKeyAppend(DsKeyColumn* list, DsKeyColumn* key);
void ActConstraintName(DsParseContext& c, const DsToken* name);
DsIndexDef* ActPrimaryKey(DsParseContext& c, DsKeyColumn* keys, const DsToken& token);
DsIndexDef* ActUniqueConstraint(DsParseContext& c, DsKeyColumn* keys, const DsToken& token);
DsIndexDef* ActForeignKey(DsParseContext& c, bool not_null, const DsToken* name, DsKeyColumn* keys,
                          DsName table, DsKeyColumn* references, bool check_on_commit,
                          const DsToken& token);
void ActHashSize(DsParseContext& c, DsIndexDef* index, const DsToken* with, const DsToken* size);
void ActAddConstraint(DsParseContext& c, DsIndexDef* index);
void ActSyncClause(DsParseContext& c, uint8_t sync_type, const DsToken& token);
void ActCreateIndex(DsParseContext& c, bool unique, const DsToken* name, DsName table,
                    DsKeyColumn* keys);
DsArticle* ActArticle(DsParseContext& c, DsName table, DsExpr* condition,
                      const DsToken* where_token);
// A stored row condition is run with no caller to give it values: -131 at its first marker.
void ActRefuseHostVariables(DsParseContext& c);
DsArticle* ActArticleAppend(DsArticle* list, DsArticle* article);
void ActSetOption(DsParseContext& c, const DsToken& name, const DsToken* value);
void ActProfile(DsParseContext& c, SqlStatementKind kind, const DsToken* name,
                const DsToken* options);
void ActLoadOption(DsParseContext& c, uint8_t option, const DsToken& word, const DsToken& value);
DsExpr* ActVarcharOperand(DsParseContext& c, const DsToken& token);

}  // namespace zm

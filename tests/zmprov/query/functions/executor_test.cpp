#include <gtest/gtest.h>

#include "tests/zmprov/query/functions/call_fixture.h"

namespace zm::test {
namespace {

class Executor : public CallTest {};

TEST_F(Executor, StrictOpcodesGiveNullForANullArgument) {
  EXPECT_TRUE(Run(1, SqlType::kInteger, 0, {Null()}).null);                 // abs
  EXPECT_TRUE(Run(61, SqlType::kVarchar, 10, {Text("abc"), Null()}).null);  // left
  Result r = Run(1, SqlType::kInteger, 0, {Int(-5)});
  EXPECT_FALSE(r.null);
  EXPECT_EQ(r.I(), 5);
  // greater and lesser have no body.
  EXPECT_TRUE(Run(49, SqlType::kInteger, 0, {Int(1), Int(2)}).null);
}

TEST_F(Executor, NonStrictOpcodesChooseAmongArguments) {
  // argn: the first argument picks; out of range, a NULL pick or a NULL n give NULL.
  EXPECT_EQ(Run(6, SqlType::kVarchar, 10, {Int(2), Text("a"), Text("b")}).Str(), "b");
  EXPECT_TRUE(Run(6, SqlType::kVarchar, 10, {Int(0), Text("a")}).null);
  EXPECT_TRUE(Run(6, SqlType::kVarchar, 10, {Int(2), Text("a")}).null);
  EXPECT_TRUE(Run(6, SqlType::kVarchar, 10, {Null(), Text("a")}).null);
  // coalesce converts the first non-NULL to the result type.
  Result c = Run(23, SqlType::kInteger, 0, {Null(), Text("42"), Int(7)});
  EXPECT_FALSE(c.null);
  EXPECT_EQ(c.I(), 42);
  EXPECT_TRUE(Run(23, SqlType::kInteger, 0, {Null(), Null()}).null);
  // ifnull(x, a, b): a when x is NULL, else b.
  EXPECT_EQ(Run(55, SqlType::kInteger, 0, {Null(), Int(1), Int(2)}).I(), 1);
  EXPECT_EQ(Run(55, SqlType::kInteger, 0, {Int(9), Int(1), Int(2)}).I(), 2);
  EXPECT_TRUE(Run(55, SqlType::kInteger, 0, {Int(9), Int(1), Null()}).null);
  // nullif compares as values of a's type.
  EXPECT_TRUE(Run(85, SqlType::kInteger, 0, {Int(3), Text("3")}).null);
  EXPECT_EQ(Run(85, SqlType::kInteger, 0, {Int(3), Int(4)}).I(), 3);
  EXPECT_EQ(Run(85, SqlType::kInteger, 0, {Int(3), Null()}).I(), 3);
  EXPECT_TRUE(Run(85, SqlType::kInteger, 0, {Null(), Int(3)}).null);
  // isdate of NULL is 0, not NULL.
  Result d = Run(59, SqlType::kInteger, 0, {Null(SqlType::kVarchar)});
  EXPECT_FALSE(d.null);
  EXPECT_EQ(d.I(), 0);
  EXPECT_EQ(Run(59, SqlType::kInteger, 0, {Text("2015-03-07 15:04")}).I(), 1);
  EXPECT_EQ(Run(59, SqlType::kInteger, 0, {Text("not a date")}).I(), 0);
  // string skips NULLs; stuff takes a NULL insertion as empty.
  EXPECT_EQ(Run(123, SqlType::kVarchar, 20, {Text("a"), Null(), Text("b")}).Str(), "ab");
  EXPECT_TRUE(Run(123, SqlType::kVarchar, 20, {Null(), Null()}).null);
  EXPECT_EQ(Run(125, SqlType::kVarchar, 20, {Text("abcdef"), Int(2), Int(3), Null()}).Str(), "aef");
  EXPECT_TRUE(Run(125, SqlType::kVarchar, 20, {Text("abc"), Null(), Int(1), Text("x")}).null);
}

TEST_F(Executor, AggregateStepsAccumulateAndSkipNulls) {
  // count(x) over 1, NULL, 3.
  Result count;
  count.value = std::make_shared<DataValue>(SqlType::kInteger, 0);
  DsInitAggregate(AggregateKind::kCount, *count.value, count.null);
  for (const Arg& a : {Int(1), Null(), Int(3)}) {
    std::vector<Arg> args{a};
    Step(27, 0, args, count);
  }
  EXPECT_FALSE(count.null);
  EXPECT_EQ(count.I(), 2);

  // sum over NULL, NULL stays NULL; over integers it wraps at 32 bits.
  Result sum;
  sum.value = std::make_shared<DataValue>(SqlType::kInteger, 0);
  DsInitAggregate(AggregateKind::kSum, *sum.value, sum.null);
  for (const Arg& a : {Null(), Null()}) {
    std::vector<Arg> args{a};
    Step(127, 0, args, sum);
  }
  EXPECT_TRUE(sum.null);
  for (const Arg& a : {Int(INT32_MAX), Int(2)}) {
    std::vector<Arg> args{a};
    Step(127, 0, args, sum);
  }
  EXPECT_FALSE(sum.null);
  EXPECT_EQ(sum.I(), INT32_MIN + 1);

  // max over 'b', 'a', 'B' keeps the first of equal values (case ignored by default).
  Result max;
  max.value = std::make_shared<DataValue>(SqlType::kVarchar, 10);
  DsInitAggregate(AggregateKind::kMax, *max.value, max.null);
  for (const Arg& a : {Text("b"), Text("a"), Null(SqlType::kVarchar), Text("B")}) {
    std::vector<Arg> args{a};
    Step(68, 10, args, max);
  }
  EXPECT_EQ(max.Str(), "b");
  Result min;
  min.value = std::make_shared<DataValue>(SqlType::kInteger, 0);
  DsInitAggregate(AggregateKind::kMin, *min.value, min.null);
  for (const Arg& a : {Int(5), Int(-2), Int(7)}) {
    std::vector<Arg> args{a};
    Step(69, 0, args, min);
  }
  EXPECT_EQ(min.I(), -2);

  // list(x, ';') over 'a', NULL, 'b', cut at the width.
  Result list;
  list.value = std::make_shared<DataValue>(SqlType::kVarchar, 5);
  DsInitAggregate(AggregateKind::kList, *list.value, list.null);
  EXPECT_TRUE(list.null);
  for (const Arg& a : {Text("a"), Null(SqlType::kVarchar), Text("b"), Text("cdef")}) {
    std::vector<Arg> args{a, Text(";")};
    Step(63, 5, args, list);
  }
  EXPECT_FALSE(list.null);
  EXPECT_EQ(list.Str(), "a;b;c");

  // sum over double.
  Result dsum;
  dsum.value = std::make_shared<DataValue>(SqlType::kDouble, 0);
  DsInitAggregate(AggregateKind::kSum, *dsum.value, dsum.null);
  for (const Arg& a : {Dbl(1.5), Null(SqlType::kDouble), Dbl(2.25)}) {
    std::vector<Arg> args{a};
    Step(11, 0, args, dsum);
  }
  EXPECT_DOUBLE_EQ(dsum.D(), 3.75);
}

}  // namespace
}  // namespace zm::test

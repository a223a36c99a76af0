# What is refused, and with which code.
create table t (a int primary key, b int, c varchar(20))
create table s (a int primary key, d int)
SELEC 1
! -131
select 1 from t where
! -131
select a from t;
! -131
select b from t group by a
! -149
select count(max(a)) from t
! -150
select a from t order by 0
! -152
select a from t union select a, b from t
! -153
select abs(1, 2)
! -154
select nosuch(1)
! -148
select a from t, s
! -144
select count(distinct a), count(distinct b) from t
! -863
create table q (id int)
! -118
create table t (a int primary key)
! -110
create table q (a int primary key, primary key (a))
! -126
select a as x, b as X from t
! -830
# An alias used before its item, whose expression leads back to the item being bound.
select b as a, a as b from t
! -831
select a + 1 as x, x * 2 as y from t where y > 2
select b + 1 as a, a + 1 as c from t
select "a""b" from t
! -134
select a from t union select a from s order by a
! -152
select 'abc' + 1
! -157
select cast(70000 as smallint)
! -158
# A parameter alone as a query's select item has no type to take.
select ? from t
! -156
select ? + 1, a from t where a = ?
# IF and CASE test conditions and yield values.
select case when a then 1 end from t
! -131
select if a > 1 then a = 1 endif from t
! -131
select case b when 1 then 2 else a > 1 end from t
! -131
select case b when 1 then 2 when 3 then b < 1 end from t
! -131

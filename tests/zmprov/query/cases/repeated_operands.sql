# A sub-query inside a BETWEEN operand, and a DISTINCT aggregate beside ordinary ones.
create table t (id bigint primary key, a bigint, b bigint not null)
create table t1 (id bigint primary key, a bigint, b bigint not null)
insert into t values (1, 1, 2)
insert into t values (2, 5, 2)
insert into t values (3, 3, 4)
insert into t values (4, NULL, 4)
insert into t values (5, 1, 2)
insert into t1 values (1, 3, 4)
# The two bounds of a BETWEEN may be tested in different places; each runs its sub-query.
select t.id from t where case when exists (select s.id from t1 s) then t.a else 7 end between 1 and 1 order by t.id
> 1
> 5
select t.id from t where case when exists (select s.id from t1 s) then t.a else 7 end not between 2 and 9 order by t.id
> 1
> 5
select t.id from t where case when t.a = any (select s.a from t1 s) then 10 else t.a end between 4 and 10 order by t.id
> 2
> 3
select t.id from t where case when exists (select * from t1 s where s.a = t.a) then 1 else 0 end between 1 and 2
> 3
select t.id from t where (select count(*) from t1 s where s.a <= t.a) between 1 and 1 order by t.id
> 2
> 3
# A copy of an item that holds a sub-query still matches the item it was copied from.
select case when exists (select * from t1 s where s.a > 2) then t.b else 0 end as x, count(*) from t group by x order by 1
> 2 | 3
> 4 | 2
select a from t where exists (select * from t1 s where s.a = t.a) or a between 4 and 5 order by 1
> 3
> 5
# One DISTINCT aggregate beside ordinary aggregates, with and without groups.
select count(*), count(distinct b) from t
> 5 | 2
select count(*), count(distinct b), sum(a), max(a) from t
> 5 | 2 | 10 | 5
select b, count(*), count(distinct a), sum(a) from t group by b order by b
> 2 | 3 | 2 | 7
> 4 | 2 | 1 | 3
select count(*), sum(distinct a), count(a) from t where b = 2
> 3 | 6 | 3
select count(*), count(distinct b), sum(a) from t where id > 100
> 0 | 0 | NULL
select b from t group by b having count(distinct a) = count(a) order by b
> 4
select count(distinct a), count(*), sum(distinct b) from t
! -863
# Several DISTINCT aggregates over one argument share its distinct rows.
select count(distinct a), sum(distinct a), max(distinct a), count(*) from t
> 3 | 9 | 5 | 5
select b, count(distinct a), sum(distinct a), sum(a) from t group by b order by b
> 2 | 2 | 6 | 7
> 4 | 1 | 3 | 3
select b from t group by b having count(distinct a) > 1 and sum(distinct a) > 5
> 2

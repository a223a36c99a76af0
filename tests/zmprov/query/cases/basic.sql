# Rows in, rows out: inserts, updates and deletes, and what a failed statement leaves.
create table t (a int primary key, b int, c varchar(20))
create index ic on t (c)
insert into t values (1, 10, 'x')
insert into t values (2, NULL, 'y')
insert into t (a, c) values (3, 'it''s')
select a, b, c from t order by a
> 1 | 10 | x
> 2 | NULL | y
> 3 | NULL | it's
select 7/2, 32767+1, 200*200, -7%3, 2*3&1, 'a'||NULL
> 3 | -32768 | 40000 | -1 | 2 | a
select 7/0
! -628
# Each row moves once, although the new keys fall ahead of the scan.
update t set a = a + 1
select a from t order by a
> 2
> 3
> 4
update t set b = 0 where a = 99
! 100
delete from t where a = 3
select count(*) from t
> 2
# SET values are read before any is written.
update t set b = a, a = b where a = 4
! -195
update t set c = b, b = a where a = 2
select a, b, c from t order by a
> 2 | 2 | 10
> 4 | NULL | it's
# A failed INSERT ... SELECT leaves none of its rows.
create table u (a int primary key, b int)
insert into u values (1, 1)
commit
insert into u select a - 1, b from t
! -193
select count(*) from u
> 1
insert into u values (5, NULL)
insert into u values (5, 6)
! -193
rollback
select count(*) from u
> 1
insert into t values (9, 'x', 'y')
! -157
insert into t (c) values ('no key')
! -195
# An INSERT without values is one row of defaults; a column without one refuses it.
create table dflt (id int default autoincrement primary key, n int default 5, s varchar(10))
insert into dflt
insert into dflt
select id, n, s from dflt order by id
> 1 | 5 | NULL
> 2 | 5 | NULL
insert into u
! -195

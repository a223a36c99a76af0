# Schema changes keep the rows, or change nothing when they cannot.
create table t (a int primary key, b varchar(10))
insert into t values (1, 'abc')
insert into t values (2, '12')
commit
alter table t alter b int
! -157
select a, b from t order by a
> 1 | abc
> 2 | 12
alter table t add c int default 7
alter table t add d int default NULL
select a, c, d from t order by a
> 1 | 7 | NULL
> 2 | 7 | NULL
create unique index ub on t (b)
insert into t values (3, 'abc', 1, 1)
! -196
alter table t drop c
select * from t order by a
> 1 | abc | NULL
> 2 | 12 | NULL
create table k (id int primary key, t_a int, foreign key fk (t_a) references t (a))
insert into k values (1, 1)
insert into k values (2, 5)
! -194
delete from t where a = 1
! -198
drop table k
drop table t
select * from t
! -141
# A publication's row condition is compiled against its table when it is written.
create table p (a int primary key, v int)
create publication q (table p where nosuch > 1)
! -143
create publication q (table p where v)
! -156
# A stored condition runs with no caller to give a parameter its value.
create publication q (table p where v = ?)
! -131
create publication q (table p where v > 1)
alter publication q alter table p where v = :x
! -131
alter publication q alter table p where v = 1 and zz = 1
! -143
alter publication q alter table p where v = 2
create table u (a int primary key)
alter publication q add table u where 1 = 1 and zz > 0
! -143
alter publication q add table u where a < 5
select count_upload_rows('q', 0)
> 0

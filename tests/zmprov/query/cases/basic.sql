# Tables, rows and plain queries.
create table t (a int primary key, b int, c varchar(20))
create index ic on t (c)
insert into t values (1, 10, 'x')
insert into t values (2, NULL, 'y')
insert into t (a, c) values (3, 'it''s')
select a, b, c from t order by a
> 1 | 10 | x
> 2 | NULL | y
> 3 | NULL | it's
select 7/2, 7/2.0, 32767+1, 200*200, -7%3, 2*3&1, 'a'||NULL
> 3 | 3.5 | -32768 | 40000 | -1 | 2 | a
select 7/0
! -628

# Grouping streams in index order over at most ten plain columns; an eleventh goes through a
# temporary table even when an index covers them all.
create table g (k int primary key, c1 int, c2 int, c3 int, c4 int, c5 int, c6 int, c7 int, c8 int, c9 int, c10 int, c11 int)
create index g_all on g (c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11)
insert into g values (1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1)
insert into g values (2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2)
insert into g values (3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1)
select explanation('select c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, count(*) from g group by c1, c2, c3, c4, c5, c6, c7, c8, c9, c10')
> group-by[scan(g,g_all)]
select explanation('select c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11, count(*) from g group by c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11')
> temp[scan(g)]
select c11, count(*) from g group by c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11 order by c11
> 1 | 2
> 2 | 1
# DISTINCT on a whole unique key has nothing to do; an ORDER BY whose directions are all the
# opposite of the index's walks it backwards, mixed directions sort.
create table t (id int primary key, a int not null, b int not null, c varchar(10), d int)
create index t_ab on t (a, b)
create index t_c on t (c)
create unique index t_d on t (d)
insert into t values (1, 1, 2, 'apple', 10)
insert into t values (2, 1, 1, 'banana', 20)
insert into t values (3, 2, 1, 'cherry', 30)
insert into t values (4, 2, 2, 'apricot', NULL)
select explanation('select distinct id from t')
> scan(t)
select explanation('select * from t order by a desc, b desc')
> index-scan(t,t_ab)
select explanation('select * from t order by a asc, b desc')
> temp[scan(t)]
select id from t order by a desc, b desc
> 4
> 3
> 1
> 2
select id from t order by a asc, b desc
> 1
> 2
> 4
> 3
# COUNT(*) of a whole table is read from the table; any filter or join counts the rows.
select explanation('select count(*) from t')
> count(*)
select explanation('select count(*) from t where a = 1')
> group-single[index-scan(t,t_ab)]
select explanation('select count(*) from t, g')
> group-single[join[scan(t),scan(g)]]
select count(*) from t where a = 1
> 2
# A LIKE scan only for a pattern that starts with a fixed prefix.
select explanation('select * from t where c like ''%p%''')
> filter[scan(t)]
select explanation('select * from t where c like ''ap%''')
> filter[like-scan(t,t_c)]
select id from t where c like 'ap%' order by id
> 1
> 4
# Two bounds on one side: the narrower bounds the walk, an equal exclusive one wins.
select explanation('select * from t where a > 1 and a > 0')
> filter[index-scan(t,t_ab)]
select id from t where a >= 2 and a > 1 order by id
> 3
> 4
select id from t where a >= 2 and a > 2 order by id
# The join order puts the table with an index predicate on the outside; a predicate on a left
# join's inner table written in WHERE stays above the join; with no predicate nothing moves.
create table u (uid int primary key, ta int)
create index u_ta on u (ta)
insert into u values (10, 1)
insert into u values (11, 2)
insert into u values (12, 9)
select explanation('select t.id, u.uid from t, u where u.ta = t.a')
> join[scan(t),index-scan(u,u_ta)]
select explanation('select t.id, u.uid from t left join u on u.ta = t.a where u.uid > 10')
> filter[lojoin[scan(t),index-scan(u,u_ta)]]
select t.id, u.uid from t left join u on u.ta = t.b where u.uid is null order by t.id
select explanation('select t.id from t, u')
> join[scan(t),scan(u)]
select explanation('select u.uid, t.id from u, t where t.a = 1')
> join[index-scan(t,t_ab),scan(u)]
select u.uid, t.id from u, t where t.a = 1 and u.ta = t.b order by t.id
> 11 | 1
> 10 | 2
select explanation('select t.id from u, t where u.ta = t.a order by t.c')
> temp[join[scan(u),index-scan(t,t_ab)]]
select explanation('select * from u left join t on t.a = u.ta')
> lojoin[scan(u),index-scan(t,t_ab)]

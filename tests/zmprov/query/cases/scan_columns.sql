# A scan reads its rows only as far as the last column the query refers to. Here the key is
# the table's last column, so it is stored first, then the indexed y, then x and z.
create table w (x varchar(8), y int, z int, k int primary key)
create index wy on w (y)
create table q (k int primary key, w_k int, note varchar(8))
insert into w values ('one', 1, 10, 1)
insert into w values (NULL, NULL, 20, 2)
insert into w values ('three', 3, NULL, 3)
insert into w values ('four', NULL, 40, 4)
insert into q values (100, 1, 'a')
insert into q values (101, 3, NULL)
insert into q values (102, 9, 'c')
select k from w order by k
> 1
> 2
> 3
> 4
select k, y from w where y is null order by k
> 2 | NULL
> 4 | NULL
select y from w where k > 1 order by y
> NULL
> NULL
> 3
select x from w where z is null
> three
select k from w where y between 1 and 3 order by k
> 1
> 3
select w.x, q.note from q join w on w.k = q.w_k order by q.k
> one | a
> three | NULL
select k, (select count(*) from q where q.w_k = w.k and w.z > 5) from w order by k
> 1 | 1
> 2 | 0
> 3 | 0
> 4 | 0
select count(*), sum(z) from w where x like 't%'
> 1 | NULL

# Plans that use index order or index ranges give the rows a plain scan gives.
create table r (id int primary key, a int, b int not null, c varchar(8))
create index r_a on r (a)
create index r_ba on r (b, a)
insert into r values (1, 3, 1, 'x')
insert into r values (2, 1, 1, 'y')
insert into r values (3, 3, 2, 'x')
insert into r values (4, NULL, 2, 'z')
insert into r values (5, 1, 1, 'y')
insert into r values (6, NULL, 2, 'x')
# DISTINCT over an index that starts with the selected columns streams; over a whole NOT NULL
# unique key it has nothing to do; otherwise a temporary table removes the duplicates.
select explanation('select distinct a from r')
> group-by[scan(r,r_a)]
select explanation('select distinct id, a from r')
> scan(r)
select explanation('select distinct c from r')
> temp[scan(r)]
select distinct a from r order by a
> NULL
> 1
> 3
select distinct a, b from r order by b, a
> 1 | 1
> 3 | 1
> NULL | 2
> 3 | 2
select distinct a from r where a > 1
> 3
select distinct c from r order by c
> x
> y
> z
select distinct a from r order by a desc
> 3
> 1
> NULL
# Ordered by select items, one sort table also removes the duplicates; groups whose keys are
# all selected are distinct already.
select explanation('select distinct c from r order by c')
> temp[scan(r)]
select distinct c, b from r order by c desc
> z | 2
> y | 1
> x | 1
> x | 2
select explanation('select distinct b, count(*) from r group by b')
> group-by[scan(r,r_ba)]
select distinct b, count(*) from r group by b order by b
> 1 | 3
> 2 | 3
select distinct count(*) from r group by b
> 3
# Groups ordered by their keys come out of the group table in order.
select explanation('select c, count(*) from r group by c order by c desc')
> temp[scan(r)]
select c, count(*) from r group by c order by c desc
> z | 1
> y | 2
> x | 3
select c, b, count(*) from r group by c, b order by b desc, c
> x | 2 | 2
> z | 2 | 1
> x | 1 | 1
> y | 1 | 2
select top 1 c, count(*) from r group by c having count(*) > 1 order by c desc
> y | 2
select distinct count(*), max(a) from r where a > 1
> 2 | 3
# An OR over one column bounds the index walk by the range around its branches; the OR itself
# still filters the rows inside.
select explanation('select id from r where a = 1 or a = 3')
> filter[index-scan(r,r_a)]
select explanation('select id from r where a in (1, 3)')
> filter[index-scan(r,r_a)]
select explanation('select id from r where a = 1 or b = 2')
> filter[scan(r)]
select id from r where a = 1 or a = 3 order by id
> 1
> 2
> 3
> 5
select id from r where a in (3, 1) order by id
> 1
> 2
> 3
> 5
select id from r where a = 3 or a < 2 order by id
> 1
> 2
> 3
> 5
select id from r where (a > 1 and a < 3) or a = 3 order by id
> 1
> 3
select id from r where a >= 2 or a > 1 order by id
> 1
> 3
select id from r where a = 1 or a = 3 or a is null order by id
> 1
> 2
> 3
> 4
> 5
> 6
select id from r where a = 1 or b = 2 order by id
> 2
> 3
> 4
> 5
> 6
select id from r where b = 1 and (a = 3 or a = 0) order by id
> 1
# Of two constant bounds on one side the narrower one bounds the walk; the other filters.
select id from r where a > 1 and a >= 3 order by id
> 1
> 3
select id from r where a >= 3 and a > 3
select id from r where a <= 1 and a < 3 and a > 0 order by id
> 2
> 5
select id from r where a > 0 and (a = 1 or a = 3) and a < 3 order by id
> 2
> 5
# A sub-query of a grouped query reads the group's key, whether the groups stream in index
# order or come from a temporary table.
select o.a, count(*), (select count(*) from r q where q.a < o.a) from r o group by o.a order by o.a
> NULL | 2 | 0
> 1 | 2 | 0
> 3 | 2 | 2
select o.b from r o group by o.b having exists (select * from r q where q.b = o.b and q.a is null)
> 2
select o.c, (select count(*) from r q where q.c = o.c and q.b = 2) from r o group by o.c order by o.c
> x | 2
> y | 0
> z | 1
select d.a, (select count(*) from r q where q.a = d.a) from (select a from r) d group by d.a order by d.a
> NULL | 0
> 1 | 2
> 3 | 2
select o.a, (select count(*) from r q where q.id = o.id) from r o group by o.a
! -149
# Only the query's own rows decide whether its result can be changed through its cursor.
select id from r where a in (select max(a) from r) for update
> 1
> 3
# Through a sort a result stays updatable by its rows' keys; a sub-query of its select list
# reads the rows read again.
select o.id, (select count(*) from r q where q.a = o.a) from r o where o.b = 1 order by o.c, o.id desc for update
> 1 | 2
> 5 | 2
> 2 | 2
select o.id, (select count(*) from r q where q.a = o.a) as n from r o where n > 1 order by o.c for update
! -813
select distinct a from r for update
! -813
select a, count(*) from r group by a for update
! -813

# Joins, groups, sub-queries, unions and row limits.
create table p (id int primary key, name varchar(10), region int)
create table c (id int primary key, p_id int, amount int)
insert into p values (1, 'ann', 1)
insert into p values (2, 'bob', 1)
insert into p values (3, 'cyd', 2)
insert into p values (4, 'dan', NULL)
insert into c values (10, 1, 5)
insert into c values (11, 1, 7)
insert into c values (12, 2, NULL)
insert into c values (13, 9, 1)
select p.name, c.amount from p join c on c.p_id = p.id order by c.id
> ann | 5
> ann | 7
> bob | NULL
select p.name, c.id from p left outer join c on c.p_id = p.id order by p.id, c.id
> ann | 10
> ann | 11
> bob | 12
> cyd | NULL
> dan | NULL
# An ON condition of a left join keeps the outer rows it rejects.
select p.id, c.id from p left outer join c on c.p_id = p.id and c.amount > 5 order by p.id
> 1 | 11
> 2 | NULL
> 3 | NULL
> 4 | NULL
select region, count(*), count(region), sum(id) from p group by region order by region
> NULL | 1 | 0 | 4
> 1 | 2 | 2 | 3
> 2 | 1 | 1 | 3
select p_id, sum(amount) from c group by p_id having count(*) > 1
> 1 | 12
select count(*), sum(amount), min(amount), max(amount) from c where amount > 100
> 0 | NULL | NULL | NULL
select distinct region from p order by region
> NULL
> 1
> 2
select count(distinct region) from p
> 2
select name from p where id in (select p_id from c) order by name
> ann
> bob
select name from p where not exists (select * from c where c.p_id = p.id) order by name
> cyd
> dan
select name, (select sum(amount) from c where c.p_id = p.id) from p order by id
> ann | 12
> bob | NULL
> cyd | NULL
> dan | NULL
select name from p where id = (select p_id from c where amount = 7)
> ann
select name from p where id = (select p_id from c)
! -186
# IN over a sub-query with a NULL: true when found, unknown (not selected) otherwise.
select id from p where 1 in (select p_id from c) and 7 not in (select amount from c)
select id from p where 3 not in (select p_id from c where amount is null or amount = 5) order by id
> 1
> 2
> 3
> 4
select id from p union select p_id from c order by 1
> 1
> 2
> 3
> 4
> 9
select region from p union all select p_id from c where p_id > 1 order by 1
> NULL
> 1
> 1
> 2
> 2
> 9
select top 2 name from p order by name desc
> dan
> cyd
select top 2 start at 3 name from p order by id
> cyd
> dan
select top 0 name from p
select top 10 id from c order by id desc
> 13
> 12
> 11
> 10
# A sub-query over the same table under a correlation name: the bare table name is the outer
# table's, which answers to it as written.
select id, (select count(*) from p q where q.id <= p.id) from p order by id
> 1 | 1
> 2 | 2
> 3 | 3
> 4 | 4
select name from p x where exists (select 1 from p where p.id = x.id + 1) order by name
> ann
> bob
> cyd
# Within one block the table name still reaches a table known only by its correlation name.
select p.name from p as x where x.id = 2
> bob
select count(*) from p join p q on p.id = q.id
! -144
# A NULL item of a union takes the column's type from the other branches: text stays text.
select name from p where id = 1 union select NULL from p order by 1
> NULL
> ann
select NULL from p union all select '007' from p where id = 1 order by 1
> NULL
> NULL
> NULL
> NULL
> 007

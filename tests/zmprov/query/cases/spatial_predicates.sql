# A comparison that says a spatial predicate holds is planned as the comparison it implies, and
# gives the rows that the call alone gives.
create table g (id int primary key, p st_geometry)
create index g_p on g (p)
insert into g values (1, st_point(1, 1, 0))
insert into g values (2, st_point(2, 3, 0))
insert into g values (3, st_point(5, 5, 0))
insert into g values (4, st_point(2, 3, 4326))
insert into g values (5, NULL)
select explanation('select id from g where st_equals(p, st_point(2, 3, 0)) = 1')
> index-scan(g,g_p)
select id from g where st_equals(p, st_point(2, 3, 0)) = 1
> 2
select id from g where 1 = st_equals(st_point(2, 3, 0), p)
> 2
select id from g where st_equals(p, st_point(2, 3, 0)) <> 0
> 2
select id from g where 0 < st_equals(p, st_point(2, 3, 0))
> 2
select id from g where st_equals(p, st_point(2, 3, 0)) = 0 order by id
> 1
> 3
> 4
select explanation('select id from g where st_equals(p, st_point(2, 3, 0)) = 0')
> filter[scan(g)]
select explanation('select id from g where st_intersectsrect(p, st_point(0, 0, 0), st_point(3, 3, 0)) >= 1')
> filter[index-scan(g,g_p)]
select id from g where st_intersectsrect(p, st_point(0, 0, 0), st_point(3, 3, 0)) >= 1 order by id
> 1
> 2
# A point of another SRID lies in no rectangle of this one.
select id from g where st_intersectsrect(p, st_point(0, 0, 0), st_point(3, 3, 0)) = 0 order by id
> 3
> 4

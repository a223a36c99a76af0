# The system tables are made from the catalog the first time a statement names them.
create table orders_nosync (a int primary key)
create table t (a int primary key, b int not null, c int, unique (b), unique (c))
select table_name, sync_type, column_count, index_count from systable order by object_id
> orders_nosync | no_sync | 1 | 1
> t | normal_sync | 3 | 3
alter table orders_nosync rename orders
select sync_type from SysTable where table_name = 'orders'
> normal_sync
# Unnamed unique keys take the table's name, then numbered names where that is taken.
select i.index_name, i.type from sysindex i join systable s on i.table_id = s.object_id
  where s.table_name = 't' order by i.object_id
> primary | primary
> t | key
> t000 | key
# A unique key of a new table makes its columns NOT NULL.
select c.column_name, c.nulls from syscolumn c, systable s
  where c.table_id = s.object_id and s.table_name = 't' order by c.object_id
> a | N
> b | N
> c | N
# A count of a system table counts what its producer gives.
select count(*) from systable
> 2
create publication p (table t where a > 1)
select p.publication_name, r.where_expr from syspublication p, sysarticle r
  where r.publication_id = p.publication_id
> p | a > 1
select count(*) from sysixcol x where x.table_id = (select object_id from systable where table_name = 't')
> 3
# They cannot be changed.
insert into systable values (1, 'x', 'x', 'x', 1, 1, 1, 1, 1)
! -121
delete from sysindex
! -121
update syscolumn set nulls = 'Y'
! -121
# A literal default is converted to the column's type at each insert.
create table d (a int primary key, dt date default '2016-01-31')
insert into d (a) values (1)
select a, dt from d
> 1 | 2016-01-31

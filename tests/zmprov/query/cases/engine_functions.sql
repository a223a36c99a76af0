# Built-in functions that read the engine's own state.
create table t (id int primary key, c varchar(10))
create index ic on t (c)
insert into t values (1, 'abc')
insert into t values (2, 'abd')
insert into t values (3, 'xyz')
commit
select explanation('select id from t where id = 5')
> index-scan(t,primary)
select explanation('select id from t where c like ''ab%''')
> filter[like-scan(t,ic)]
select id from t where c like 'ab%' order by id
> 1
> 2
# A statement that does not prepare explains as an empty text and raises nothing.
select explanation('select nothing from nowhere')
> 
select explanation('')
> 
select db_property('CaseSensitive'), db_property('casesensitive')
> ON | ON
select db_property('no_such_property')
! -1498
select zmfunc('rowcount', 't')
> 3,3
delete from t where id = 3
select zmfunc('rowcount', 't')
> 2,3
commit
select zmfunc('rowcount', 'missing')
! -141
select zmfunc('upload_unknown'), zmfunc('unittest')
> 0 | ?
select zmfunc('nosuch')
! -148
create publication pub (table t)
select count_upload_rows('pub', 0)
> 2
select count_upload_rows('pub', 1)
> 1
select count_upload_rows('nopub', 0)
! -280
create synchronization profile sp 'Uid=u1;ScriptVersion=v2'
select sync_profile_option_value('sp', 'ScriptVersion')
> v2
select sync_profile_option_value('sp', 'Missing')
> NULL
select sync_profile_option_value('nosp', 'ScriptVersion')
! -1217
# Entries by number: 0 the whole text; a bracketed list follows its entry, keyed through it.
create synchronization profile sq 'ScriptVersion=v1;Stream=tcpip{host=h;port=9};Publications="p1"'
select sync_profile_parm('sq', 0)
> ScriptVersion=v1;Stream=tcpip{host=h;port=9};Publications="p1"
select sync_profile_parm('sq', 1)
> ScriptVersion=v1
select sync_profile_parm('sq', 2)
> Stream=tcpip
select sync_profile_parm('sq', 4)
> Stream.port=9
select sync_profile_parm('sq', 5)
> Publications="p1"
select sync_profile_parm('sq', 6)
> NULL
select sync_profile_option_value('sq', 'Stream.host')
> h
select sync_profile_parm('nosp', 1)
! -1217
select zmevent('create_queue', 'q1', '')
> OK
# Every data-changing statement raises "TableModified" at its first row change, a delete of
# every row too.
select zmevent('register', 'TableModified:t', 'q1')
> OK
update t set c = 'abe' where id > 0
select zmevent('read', 'q1', '0')
> TableModified
select zmevent('get_parm', 'q1', 'table_name')
> t
insert into t values (4, 'new')
select zmevent('read', 'q1', '0')
> TableModified
delete from t
select zmevent('read', 'q1', '0')
> TableModified
select zmevent('read', 'q1', '0')
! -1266
rollback

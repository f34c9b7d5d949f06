-- A register as the second schema's program wrote it (schema 2): the number block and the
-- completion time, the outcome and the card kinds still as texts. Written for SQLite; the
-- tests load it into PostgreSQL with the key column spelled BIGSERIAL PRIMARY KEY.
CREATE TABLE register_meta (name TEXT PRIMARY KEY, value TEXT NOT NULL);
INSERT INTO register_meta VALUES ('schema_version', '2');
CREATE TABLE card_records (id INTEGER PRIMARY KEY AUTOINCREMENT,
 time_utc TEXT NOT NULL, station TEXT NOT NULL, user_name TEXT NOT NULL,
 job TEXT NOT NULL, uid TEXT NOT NULL,
 facility BIGINT, code BIGINT, mask TEXT, number TEXT,
 before_kind TEXT, before_facility BIGINT, before_code BIGINT, before_mask TEXT,
 before_number TEXT, before_sector INTEGER,
 after_kind TEXT, after_facility BIGINT, after_code BIGINT, after_mask TEXT,
 after_number TEXT, after_sector INTEGER,
 outcome TEXT, version TEXT NOT NULL,
 number_block TEXT, completed_utc TEXT);
CREATE INDEX card_records_block ON card_records (number_block);
CREATE INDEX card_records_code ON card_records (job, facility, code);
-- 12:345 issued, then withdrawn.
INSERT INTO card_records (time_utc, station, user_name, job, uid, facility, code, mask, number,
 number_block, before_kind, before_sector, after_kind, after_facility, after_code, after_mask,
 after_number, after_sector, outcome, version, completed_utc) VALUES
 ('2026-02-01T10:00:00.000Z', 'desk-1', 'anna', 'create', 'A0000001', 12, 345, '00.00', '012/00345',
  '0C015900000000000000000000000000', 'Clean card', 3, 'Рабочая карта 12:345', 12, 345, '00.00',
  '012/00345', 3, 'OK', '0.1.0', '2026-02-01T10:00:01.000Z'),
 ('2026-02-01T10:01:00.000Z', 'desk-1', 'anna', 'delete', 'A0000001', 12, 345, '00.00', '012/00345',
  '0C015900000000000000000000000000', 'Рабочая карта 12:345', 3, 'Clean card', NULL, NULL, NULL,
  NULL, 3, 'OK', '0.1.0', '2026-02-01T10:01:01.000Z'),
-- 12:346 issued; the delete that would withdraw it failed.
 ('2026-02-01T10:02:00.000Z', 'desk-2', 'boris', 'create', 'A0000002', 12, 346, '00.00', '012/00346',
  '0C015A00000000000000000000000000', 'Clean card', 3, 'Рабочая карта 12:346', 12, 346, '00.00',
  '012/00346', 3, 'OK', '0.1.0', '2026-02-01T10:02:01.000Z'),
 ('2026-02-01T10:03:00.000Z', 'desk-2', 'boris', 'delete', 'A0000002', 12, 346, '00.00', '012/00346',
  '0C015A00000000000000000000000000', 'Рабочая карта 12:346', 3, 'Рабочая карта 12:346', 12, 346,
  '00.00', '012/00346', 3, 'Ошибка записи', '0.1.0', '2026-02-01T10:03:01.000Z'),
-- 12:347 failed; 12:348 never completed; 12:349 ended with a text no program of ours wrote.
 ('2026-02-01T10:04:00.000Z', 'desk-2', 'boris', 'create', 'A0000003', 12, 347, '00.00', '012/00347',
  '0C015B00000000000000000000000000', 'Clean card', 3, 'Clean card', NULL, NULL, NULL, NULL, 3,
  'Ошибка записи', '0.1.0', '2026-02-01T10:04:01.000Z'),
 ('2026-02-01T10:05:00.000Z', 'desk-1', 'anna', 'create', 'A0000004', 12, 348, '00.00', '012/00348',
  '0C015C00000000000000000000000000', 'Clean card', 3, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
  '0.1.0', NULL),
 ('2026-02-01T10:06:00.000Z', 'desk-1', 'anna', 'create', 'A0000005', 12, 349, '00.00', '012/00349',
  '0C015D00000000000000000000000000', 'Clean card', 3, 'Рабочая карта 12:349', 12, 349, '00.00',
  '012/00349', 3, 'не подтверждено', '0.1.0', '2026-02-01T10:06:01.000Z');
INSERT INTO card_records (time_utc, station, user_name, job, uid, before_kind, before_sector,
 after_kind, after_sector, outcome, version, completed_utc) VALUES
 ('2026-02-01T10:07:00.000Z', 'desk-1', 'anna', 'init-card-new', 'B0000001', 'Clean card', 1,
  'Инициализационная карта для новых считывателей, Ячейка 0', 1, 'OK', '0.1.0', '2026-02-01T10:07:01.000Z'),
 ('2026-02-01T10:08:00.000Z', 'desk-1', 'anna', 'init-card-system', 'B0000002', 'Programming card', 3,
  'Programming card', 3, '!!! Это карта программирования !!!', '0.1.0', '2026-02-01T10:08:01.000Z'),
 ('2026-02-01T10:09:00.000Z', 'desk-1', 'anna', 'init-card-system', 'B0000003', 'Clean card', 3,
  'Инициализационная карта для Системных считывателей, Ячейка 0', 3, 'OK', '0.1.0', '2026-02-01T10:09:01.000Z'),
 ('2026-02-01T10:10:00.000Z', 'desk-1', 'anna', 'create', 'B0000004', 'Clean card', 3, 'Clean card', 3,
  'Не требуется', '0.1.0', '2026-02-01T10:10:01.000Z'),
 ('2026-02-01T10:11:00.000Z', 'desk-1', 'anna', 'delete', 'B0000005', 'Clean card', 3, 'Clean card', 3,
  'Карта уже чистая', '0.1.0', '2026-02-01T10:11:01.000Z');

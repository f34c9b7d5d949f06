-- A register as the fourth schema's program wrote it (schema 4): holders and the controller's
-- number, no series of number blocks and no settling. One number went out on two cards and
-- one of them was withdrawn. Written for SQLite; the tests load it into PostgreSQL with the
-- key column spelled BIGSERIAL PRIMARY KEY.
CREATE TABLE register_meta (name TEXT PRIMARY KEY, value TEXT NOT NULL);
INSERT INTO register_meta VALUES ('schema_version', '4');
CREATE TABLE card_records (id INTEGER PRIMARY KEY AUTOINCREMENT,
 time_utc TEXT NOT NULL, station TEXT NOT NULL, user_name TEXT NOT NULL,
 job TEXT NOT NULL, uid TEXT NOT NULL,
 facility BIGINT, code BIGINT, mask TEXT, number TEXT,
 before_kind TEXT, before_facility BIGINT, before_code BIGINT, before_mask TEXT,
 before_number TEXT, before_sector INTEGER, before_kind_code INTEGER,
 after_kind TEXT, after_facility BIGINT, after_code BIGINT, after_mask TEXT,
 after_number TEXT, after_sector INTEGER, after_kind_code INTEGER,
 result_code INTEGER NOT NULL DEFAULT 0, message TEXT, version TEXT NOT NULL,
 number_block TEXT, completed_utc TEXT,
 holder_name TEXT, holder_department TEXT, holder_personnel_no TEXT, holder_note TEXT,
 controller_decimal TEXT, controller_hex TEXT);
CREATE INDEX card_records_block ON card_records (number_block);
CREATE INDEX card_records_code ON card_records (job, facility, code);
-- 12:345 issued on A0000001 and, asked and agreed, on A0000002; then A0000001 withdrawn.
INSERT INTO card_records (time_utc, station, user_name, job, uid, facility, code, mask, number,
 number_block, before_kind, before_sector, before_kind_code, after_kind, after_facility,
 after_code, after_mask, after_number, after_sector, after_kind_code, result_code, message,
 version, completed_utc, controller_decimal, controller_hex) VALUES
 ('2026-04-01T10:00:00.000Z', 'desk-1', 'anna', 'create', 'A0000001', 12, 345, '00.00', '012/00345',
  '0C015900000000000000000000000000', 'Clean card', 3, 4, 'Рабочая карта 12:345', 12, 345,
  '00.00', '012/00345', 3, 2, 1, NULL, '0.3.0', '2026-04-01T10:00:01.000Z', '786777',
  '0x0C0159');
INSERT INTO card_records (time_utc, station, user_name, job, uid, facility, code, mask, number,
 number_block, before_kind, before_sector, before_kind_code, after_kind, after_facility,
 after_code, after_mask, after_number, after_sector, after_kind_code, result_code, message,
 version, completed_utc, controller_decimal, controller_hex) VALUES
 ('2026-04-01T10:05:00.000Z', 'desk-2', 'boris', 'create', 'A0000002', 12, 345, '00.00',
  '012/00345', '0C015900000000000000000000000000', 'Clean card', 3, 4, 'Рабочая карта 12:345', 12,
  345, '00.00', '012/00345', 3, 2, 1, NULL, '0.3.0', '2026-04-01T10:05:01.000Z', '786777',
  '0x0C0159');
INSERT INTO card_records (time_utc, station, user_name, job, uid, facility, code, mask, number,
 number_block, before_kind, before_sector, before_kind_code, after_kind, after_sector,
 after_kind_code, result_code, message, version, completed_utc) VALUES
 ('2026-04-01T11:00:00.000Z', 'desk-1', 'anna', 'delete', 'A0000001', 12, 345, '00.00',
  '012/00345', '0C015900000000000000000000000000', 'Рабочая карта 12:345', 3, 2, 'Clean card', 3,
  4, 1, NULL, '0.3.0', '2026-04-01T11:00:01.000Z');
-- 12:346 failed; 12:347 never completed (taken as out).
INSERT INTO card_records (time_utc, station, user_name, job, uid, facility, code, mask, number,
 number_block, before_kind, before_sector, before_kind_code, after_kind, after_sector,
 after_kind_code, result_code, message, version, completed_utc) VALUES
 ('2026-04-02T09:00:00.000Z', 'desk-2', 'boris', 'create', 'A0000003', 12, 346, '00.00',
  '012/00346', '0C015A00000000000000000000000000', 'Clean card', 3, 4, 'Clean card', 3, 4, 4,
  'Ошибка записи', '0.3.0', '2026-04-02T09:00:01.000Z');
INSERT INTO card_records (time_utc, station, user_name, job, uid, facility, code, mask, number,
 number_block, before_kind, before_sector, before_kind_code, result_code, version) VALUES
 ('2026-04-02T09:05:00.000Z', 'desk-2', 'boris', 'create', 'A0000004', 12, 347, '00.00',
  '012/00347', '0C015B00000000000000000000000000', 'Clean card', 3, 4, 0, '0.3.0');

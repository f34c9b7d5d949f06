-- A register as the first program that kept one wrote it (schema 1): no number block, no
-- completion time, the outcome and the card kinds as texts. Written for SQLite; the tests
-- load it into PostgreSQL with the key column spelled BIGSERIAL PRIMARY KEY.
CREATE TABLE register_meta (name TEXT PRIMARY KEY, value TEXT NOT NULL);
INSERT INTO register_meta VALUES ('schema_version', '1');
CREATE TABLE card_records (id INTEGER PRIMARY KEY AUTOINCREMENT,
 time_utc TEXT NOT NULL, station TEXT NOT NULL, user_name TEXT NOT NULL,
 job TEXT NOT NULL, uid TEXT NOT NULL,
 facility BIGINT, code BIGINT, mask TEXT, number TEXT,
 before_kind TEXT, before_facility BIGINT, before_code BIGINT, before_mask TEXT,
 before_number TEXT, before_sector INTEGER,
 after_kind TEXT, after_facility BIGINT, after_code BIGINT, after_mask TEXT,
 after_number TEXT, after_sector INTEGER,
 outcome TEXT, version TEXT NOT NULL);
INSERT INTO card_records (time_utc, station, user_name, job, uid, facility, code, mask, number,
 before_kind, before_sector, after_kind, after_facility, after_code, after_mask, after_number,
 after_sector, outcome, version) VALUES
 ('2026-01-02T03:04:05.000Z', 'desk-1', 'anna', 'create', '1A2B3C4D', 12, 345, '00.00', '012/00345',
  'Clean card', 3, 'Рабочая карта 12:345', 12, 345, '00.00', '012/00345', 3, 'OK', '0.0.9'),
 ('2026-01-02T03:05:00.000Z', 'desk-1', 'anna', 'create', '1A2B3C4E', 12, 346, '00.00', '012/00346',
  'Clean card', 3, 'Clean card', NULL, NULL, NULL, NULL, 3, 'Ошибка записи', '0.0.9'),
 ('2026-01-02T03:06:00.000Z', 'desk-2', 'boris', 'create', '1A2B3C4F', 12, 347, '00.00', '012/00347',
  'Clean card', 3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, '0.0.9'),
 ('2026-01-02T03:07:00.000Z', 'desk-2', 'boris', 'create', '0F0F0F0F', 13, 5, '00.00', '013/00005',
  'Clean card', 3, 'Рабочая карта 13:5', 13, 5, '00.00', '013/00005', 3, 'не подтверждено', '0.0.9');
INSERT INTO card_records (time_utc, station, user_name, job, uid, before_kind, before_sector,
 after_kind, after_sector, outcome, version) VALUES
 ('2026-01-02T03:08:00.000Z', 'desk-1', 'anna', 'd-card', '99AA99AA', 'Clean card', 1, 'D card', 1, 'OK', '0.0.9'),
 ('2026-01-02T03:09:00.000Z', 'desk-1', 'anna', 'delete', '77777777', 'Unknown card', 3, 'Unknown card', 3,
  'Неизвестная карта', '0.0.9'),
 ('2026-01-02T03:10:00.000Z', 'desk-1', 'anna', 'program-card', '99AA99AA', 'D card', 1, 'D card', 1,
  '!!! Это карта D !!!', '0.0.9'),
 ('2026-01-02T03:11:00.000Z', 'desk-1', 'anna', 'init-card-new', '', 'Нет карты', 1, 'Нет карты', 1,
  'refused', '0.0.9');

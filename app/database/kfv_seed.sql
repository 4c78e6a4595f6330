-- Seed of the library database: the three tables and the fixed categories.
CREATE TABLE kfv_mcategory (
  id_mcategory INTEGER PRIMARY KEY,
  category     TEXT NOT NULL,
  idparent     INTEGER,
  flag         TEXT NOT NULL,
  type         TEXT NOT NULL
);
CREATE TABLE kfv_ddocuments (
  id_ddocuments     INTEGER PRIMARY KEY,
  doc_info_producer TEXT NOT NULL DEFAULT '',
  doc_info_title    TEXT NOT NULL DEFAULT '',
  doc_info_author   TEXT NOT NULL DEFAULT '',
  doc_info_creator  TEXT NOT NULL DEFAULT '',
  doc_filename      TEXT NOT NULL,
  doc_numpages      INTEGER NOT NULL DEFAULT 0,
  id_mcategory      INTEGER NOT NULL DEFAULT 1,
  doc_pathfile      TEXT NOT NULL DEFAULT '',
  page_read         INTEGER NOT NULL DEFAULT 1,
  last_read         TEXT NOT NULL,
  doc_zoom          INTEGER NOT NULL DEFAULT 4,
  doc_password      TEXT NOT NULL DEFAULT ''
);
CREATE TABLE kfv_dhistory (
  id_dhistory   INTEGER PRIMARY KEY,
  id_ddocuments INTEGER NOT NULL,
  datehistory   TEXT NOT NULL
);
CREATE INDEX ix_doc_filename ON kfv_ddocuments(doc_filename);
CREATE INDEX ix_doc_category ON kfv_ddocuments(id_mcategory);
CREATE INDEX ix_doc_lastread ON kfv_ddocuments(last_read);
CREATE INDEX ix_cat_name     ON kfv_mcategory(category);
CREATE INDEX ix_cat_parent   ON kfv_mcategory(idparent);
CREATE INDEX ix_hist_doc     ON kfv_dhistory(id_ddocuments);

-- The root has the smallest id so it is the first node of the tree; top rows
-- have no parent. Category 1 takes new and orphaned documents, 2 the imports.
INSERT INTO kfv_mcategory VALUES (0, 'Root',         NULL, 'LOCKED',   'ROOT');
INSERT INTO kfv_mcategory VALUES (1, 'Unclassified', NULL, 'LOCKED',   'UNCLASSIFIED');
INSERT INTO kfv_mcategory VALUES (2, 'Imported',     0,    'UNLOCKED', 'FOLDER');

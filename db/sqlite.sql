-- Phone tables for the embedded SQLite database.
-- SQLite has no schemas: the record classes' [dbo] qualifier is dropped by the
-- layer. Names match without regard to case, as the record classes expect.
PRAGMA journal_mode=WAL;

CREATE TABLE phoneRoom (
    Maincode     VARCHAR(255) NOT NULL,
    Room         VARCHAR(255),
    CheckStatus  SMALLINT NOT NULL DEFAULT 0 CHECK (CheckStatus BETWEEN 0 AND 255),
    GradeStatus  SMALLINT NOT NULL DEFAULT 0 CHECK (GradeStatus BETWEEN 0 AND 255),
    KeyStatus    SMALLINT NOT NULL DEFAULT 0 CHECK (KeyStatus BETWEEN 0 AND 255),
    Keyword      VARCHAR(255),
    DNDStatus    SMALLINT NOT NULL DEFAULT 0 CHECK (DNDStatus BETWEEN 0 AND 255),
    MWStatus     SMALLINT NOT NULL DEFAULT 0 CHECK (MWStatus BETWEEN 0 AND 255),
    WakeupStatus SMALLINT NOT NULL DEFAULT 0 CHECK (WakeupStatus BETWEEN 0 AND 255),
    WakeupTime   TIMESTAMP,
    RoomStatus   VARCHAR(255),
    InRoom       SMALLINT NOT NULL DEFAULT 0 CHECK (InRoom BETWEEN 0 AND 255),
    DateTime     TIMESTAMP
);
CREATE INDEX phoneRoom_Maincode ON phoneRoom (Maincode);

CREATE TABLE phoneGrade (
    phoneGrade  SMALLINT NOT NULL CHECK (phoneGrade BETWEEN 0 AND 255),
    Description VARCHAR(255)
);

CREATE TABLE phoneCtrl (
    serialNo   INTEGER PRIMARY KEY AUTOINCREMENT,
    maincode   VARCHAR(255),
    command    SMALLINT NOT NULL DEFAULT 0 CHECK (command BETWEEN 0 AND 255),
    process    SMALLINT NOT NULL DEFAULT 0 CHECK (process BETWEEN 0 AND 255),
    newStatus  SMALLINT NOT NULL DEFAULT 0 CHECK (newStatus BETWEEN 0 AND 255),
    toMaincode VARCHAR(255),
    comment    VARCHAR(255),
    operator   VARCHAR(255),
    reserve1   VARCHAR(255),
    reserve2   VARCHAR(255)
);
-- The controller claims the queued rows (process 1) oldest first.
CREATE INDEX phoneCtrl_process ON phoneCtrl (process, serialNo);

CREATE TABLE phoneOperator (
    operator VARCHAR(255) NOT NULL PRIMARY KEY,
    passHash VARCHAR(255) NOT NULL
);

-- The tables beside the desk's: what the controllers and the exchange tell.
-- Times are UTC.

-- One row per running controller; a heartbeat older than 30 s is a
-- controller that is gone.
CREATE TABLE phoneLink (
    linkName  VARCHAR(255) NOT NULL PRIMARY KEY,
    state     VARCHAR(16) NOT NULL,
    since     TIMESTAMP NOT NULL,
    peer      VARCHAR(255),
    lastIn    VARCHAR(255),
    lastInAt  TIMESTAMP,
    lastOut   VARCHAR(255),
    lastOutAt TIMESTAMP,
    lastError VARCHAR(255),
    heartbeat TIMESTAMP NOT NULL
);

-- One row per event: the key makes several controllers raising the same
-- event insert one row.
CREATE TABLE phoneAlert (
    alertNo     INTEGER PRIMARY KEY AUTOINCREMENT,
    alertKey    VARCHAR(255) NOT NULL UNIQUE,
    kind        VARCHAR(32) NOT NULL,
    maincode    VARCHAR(255),
    serialNo    INTEGER,
    text        VARCHAR(255) NOT NULL,
    raisedAt    TIMESTAMP NOT NULL,
    ackOperator VARCHAR(255),
    ackAt       TIMESTAMP
);
-- The open alerts (ackAt NULL) newest first, without reading the old ones.
CREATE INDEX phoneAlert_open ON phoneAlert (ackAt, raisedAt);

-- Postings from the exchange, one per posting number.
CREATE TABLE phoneCharge (
    chargeNo   INTEGER PRIMARY KEY AUTOINCREMENT,
    postingNo  VARCHAR(32) NOT NULL UNIQUE,
    maincode   VARCHAR(255) NOT NULL,
    amount     VARCHAR(32),
    postedAt   TIMESTAMP,
    raw        VARCHAR(255) NOT NULL,
    receivedAt TIMESTAMP NOT NULL
);

-- Finished queue rows moved out of phoneCtrl by phonedb archive.
CREATE TABLE phoneCtrlArchive (
    serialNo   INTEGER NOT NULL PRIMARY KEY,
    maincode   VARCHAR(255),
    command    SMALLINT NOT NULL DEFAULT 0 CHECK (command BETWEEN 0 AND 255),
    process    SMALLINT NOT NULL DEFAULT 0 CHECK (process BETWEEN 0 AND 255),
    newStatus  SMALLINT NOT NULL DEFAULT 0 CHECK (newStatus BETWEEN 0 AND 255),
    toMaincode VARCHAR(255),
    comment    VARCHAR(255),
    operator   VARCHAR(255),
    reserve1   VARCHAR(255),
    reserve2   VARCHAR(255)
);

-- When each queue row was inserted, and by which database login. An SQLite
-- file has no logins (the desks sharing it are told apart by nothing but the
-- file's permissions): dbLogin is empty here. A serial number used again,
-- after its row was deleted, gets the new row's entry.
CREATE TABLE phoneCtrlAudit (
    serialNo   INTEGER NOT NULL PRIMARY KEY,
    dbLogin    VARCHAR(255) NOT NULL,
    insertedAt TIMESTAMP NOT NULL
);
DROP TRIGGER IF EXISTS phoneCtrl_audit;
CREATE TRIGGER phoneCtrl_audit AFTER INSERT ON phoneCtrl FOR EACH ROW BEGIN
    INSERT OR REPLACE INTO phoneCtrlAudit (serialNo, dbLogin, insertedAt)
        VALUES (NEW.serialNo, '', strftime('%Y-%m-%d %H:%M:%S', 'now')); END;

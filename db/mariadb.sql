-- Phone tables for a shared MariaDB database (character set utf8mb4).
-- MariaDB has no schemas: the layer drops the [dbo] qualifier. Table names
-- match with regard to case, column names without. The binary no-pad collation
-- compares extension numbers as exact text: case and trailing blanks count.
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
    WakeupTime   DATETIME,
    RoomStatus   VARCHAR(255),
    InRoom       SMALLINT NOT NULL DEFAULT 0 CHECK (InRoom BETWEEN 0 AND 255),
    DateTime     DATETIME,
    INDEX phoneRoom_Maincode (Maincode)
) CHARACTER SET utf8mb4 COLLATE utf8mb4_nopad_bin;

CREATE TABLE phoneGrade (
    phoneGrade  SMALLINT NOT NULL CHECK (phoneGrade BETWEEN 0 AND 255),
    Description VARCHAR(255)
) CHARACTER SET utf8mb4 COLLATE utf8mb4_nopad_bin;

CREATE TABLE phoneCtrl (
    serialNo   INTEGER NOT NULL AUTO_INCREMENT PRIMARY KEY,
    maincode   VARCHAR(255),
    command    SMALLINT NOT NULL DEFAULT 0 CHECK (command BETWEEN 0 AND 255),
    process    SMALLINT NOT NULL DEFAULT 0 CHECK (process BETWEEN 0 AND 255),
    newStatus  SMALLINT NOT NULL DEFAULT 0 CHECK (newStatus BETWEEN 0 AND 255),
    toMaincode VARCHAR(255),
    comment    VARCHAR(255),
    operator   VARCHAR(255),
    reserve1   VARCHAR(255),
    reserve2   VARCHAR(255)
) CHARACTER SET utf8mb4 COLLATE utf8mb4_nopad_bin;
-- The controller claims the queued rows (process 1) oldest first.
CREATE INDEX phoneCtrl_process ON phoneCtrl (process, serialNo);

CREATE TABLE phoneOperator (
    operator VARCHAR(255) NOT NULL PRIMARY KEY,
    passHash VARCHAR(255) NOT NULL
) CHARACTER SET utf8mb4 COLLATE utf8mb4_nopad_bin;

-- The tables beside the desk's: what the controllers and the exchange tell.
-- Times are UTC.

-- One row per running controller; a heartbeat older than 30 s is a
-- controller that is gone.
CREATE TABLE phoneLink (
    linkName  VARCHAR(255) NOT NULL PRIMARY KEY,
    state     VARCHAR(16) NOT NULL,
    since     DATETIME NOT NULL,
    peer      VARCHAR(255),
    lastIn    VARCHAR(255),
    lastInAt  DATETIME,
    lastOut   VARCHAR(255),
    lastOutAt DATETIME,
    lastError VARCHAR(255),
    heartbeat DATETIME NOT NULL
) CHARACTER SET utf8mb4 COLLATE utf8mb4_nopad_bin;

-- One row per event: the key makes several controllers raising the same
-- event insert one row.
CREATE TABLE phoneAlert (
    alertNo     INTEGER NOT NULL AUTO_INCREMENT PRIMARY KEY,
    alertKey    VARCHAR(255) NOT NULL UNIQUE,
    kind        VARCHAR(32) NOT NULL,
    maincode    VARCHAR(255),
    serialNo    INTEGER,
    text        VARCHAR(255) NOT NULL,
    raisedAt    DATETIME NOT NULL,
    ackOperator VARCHAR(255),
    ackAt       DATETIME,
    INDEX phoneAlert_open (ackAt, raisedAt)
) CHARACTER SET utf8mb4 COLLATE utf8mb4_nopad_bin;

-- Postings from the exchange, one per posting number.
CREATE TABLE phoneCharge (
    chargeNo   INTEGER NOT NULL AUTO_INCREMENT PRIMARY KEY,
    postingNo  VARCHAR(32) NOT NULL UNIQUE,
    maincode   VARCHAR(255) NOT NULL,
    amount     VARCHAR(32),
    postedAt   DATETIME,
    raw        VARCHAR(255) NOT NULL,
    receivedAt DATETIME NOT NULL
) CHARACTER SET utf8mb4 COLLATE utf8mb4_nopad_bin;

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
) CHARACTER SET utf8mb4 COLLATE utf8mb4_nopad_bin;

-- Which database login inserted each queue row, written by the database.
CREATE TABLE phoneCtrlAudit (
    serialNo   INTEGER NOT NULL PRIMARY KEY,
    dbLogin    VARCHAR(255) NOT NULL,
    insertedAt DATETIME NOT NULL
) CHARACTER SET utf8mb4 COLLATE utf8mb4_nopad_bin;

-- Any login but the one that made these tables (the triggers' definer, whose
-- account CURRENT_USER() names inside a trigger) adds only queued rows:
-- process 1, with the controller's columns reserve1 and reserve2 empty. The
-- desk role cannot name serialNo either: it has no INSERT right on that
-- column, so no desk can push the counter to its end.
CREATE OR REPLACE TRIGGER phoneCtrl_queued_only BEFORE INSERT ON phoneCtrl FOR EACH ROW BEGIN
    IF SUBSTRING_INDEX(USER(), '@', 1) <> SUBSTRING_INDEX(CURRENT_USER(), '@', 1)
       AND (NEW.process <> 1 OR COALESCE(NEW.reserve1, '') <> '' OR COALESCE(NEW.reserve2, '') <> '') THEN
        SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT =
            'this login may add only queued rows to phoneCtrl (process 1, reserve1 and reserve2 empty)'; END IF; END;

-- Every row's inserting login (user@host as it logged in) and time; a serial
-- number used again, after its row was deleted, gets the new row's entry. The
-- trigger writes with its definer's rights: no desk has a right on the audit.
CREATE OR REPLACE TRIGGER phoneCtrl_audit AFTER INSERT ON phoneCtrl FOR EACH ROW
    INSERT INTO phoneCtrlAudit (serialNo, dbLogin, insertedAt) VALUES (NEW.serialNo, USER(), UTC_TIMESTAMP())
        ON DUPLICATE KEY UPDATE dbLogin = VALUES(dbLogin), insertedAt = VALUES(insertedAt);

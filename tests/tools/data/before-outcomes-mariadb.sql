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

-- The controllers' link rows and the alerts, as the shared schema defines
-- them, for a test database made before phonedb creates them.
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
) ENGINE=InnoDB;
CREATE TABLE phoneAlert (
    alertNo     INTEGER AUTO_INCREMENT PRIMARY KEY,
    alertKey    VARCHAR(255) NOT NULL UNIQUE,
    kind        VARCHAR(32) NOT NULL,
    maincode    VARCHAR(255),
    serialNo    INTEGER,
    text        VARCHAR(255) NOT NULL,
    raisedAt    DATETIME NOT NULL,
    ackOperator VARCHAR(255),
    ackAt       DATETIME
) ENGINE=InnoDB;
CREATE INDEX phoneAlert_ack ON phoneAlert (ackAt, raisedAt);

-- The controllers' link rows and the alerts, as the shared schema defines
-- them, for a test database made before phonedb creates them.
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
CREATE INDEX phoneAlert_ack ON phoneAlert (ackAt, raisedAt);

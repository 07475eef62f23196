-- Procedures of the system definition database.

SET TERM ^ ;

-- The stored form of an operator password: salted and hashed, so that the table never holds
-- the password itself. (Firebird 3 offers only its 64-bit HASH inside PSQL; the many rounds
-- make guessing slower, they do not make it a cryptographic hash.)
CREATE PROCEDURE PASSWORD_FORM (SALT VARCHAR(16) CHARACTER SET ASCII, PLAIN VARCHAR(64))
RETURNS (FORM VARCHAR(64) CHARACTER SET ASCII)
AS
DECLARE I INTEGER = 0;
DECLARE H BIGINT;
BEGIN
    H = HASH(SALT || ':' || PLAIN);
    WHILE (I < 2000) DO
    BEGIN
        H = HASH(SALT || H || PLAIN);
        I = I + 1;
    END
    FORM = 'H1$' || SALT || '$' || H;
    SUSPEND;
END^

-- Sets an operator's password (an empty password is kept as the empty text).
CREATE PROCEDURE SET_OPERATOR_PASSWORD (GROUPID INTEGER, OPCODE INTEGER, PLAIN VARCHAR(64))
AS
DECLARE SALT VARCHAR(16) CHARACTER SET ASCII;
DECLARE FORM VARCHAR(64) CHARACTER SET ASCII = '';
BEGIN
    IF (COALESCE(PLAIN, '') <> '') THEN
    BEGIN
        SALT = SUBSTRING(REPLACE(UUID_TO_CHAR(GEN_UUID()), '-', '') FROM 1 FOR 16);
        SELECT FORM FROM PASSWORD_FORM(:SALT, :PLAIN) INTO :FORM;
    END
    UPDATE OPERATOR SET PASWORD = :FORM WHERE GROUPID = :GROUPID AND OPCODE = :OPCODE;
END^

-- The logon: NUM 0 logged on, -1 unknown operator or wrong password, -3 already logged on.
-- Records the logon in LOGONUSERLIST under the operator key (group id × 10000 + code).
CREATE PROCEDURE LOGONUSERTEST (PCNAME VARCHAR(64), GROUPID INTEGER, OPCODE INTEGER,
    APPVERSION INTEGER, PASWORD VARCHAR(64))
RETURNS (NUM INTEGER, LOGINCODE INTEGER, JOBLEVEL INTEGER)
AS
DECLARE STORED VARCHAR(64) CHARACTER SET ASCII;
DECLARE LVL INTEGER;
DECLARE SALT VARCHAR(16) CHARACTER SET ASCII;
DECLARE FORM VARCHAR(64) CHARACTER SET ASCII;
DECLARE OPKEY INTEGER;
DECLARE FOUND INTEGER = 0;
BEGIN
    NUM = -1;
    LOGINCODE = 0;
    JOBLEVEL = 0;
    FOR SELECT O.PASWORD, O.JOBLEVEL FROM OPERATOR O
        WHERE O.GROUPID = :GROUPID AND O.OPCODE = :OPCODE
        INTO :STORED, :LVL
    DO
        FOUND = 1;
    IF (FOUND = 0) THEN
    BEGIN
        SUSPEND;
        EXIT;
    END
    STORED = COALESCE(STORED, '');
    IF (STORED = '') THEN
        FORM = COALESCE(PASWORD, '');
    ELSE
    BEGIN
        -- "H1$<salt>$<hash>"
        SALT = SUBSTRING(STORED FROM 4 FOR POSITION('$', STORED, 4) - 4);
        SELECT FORM FROM PASSWORD_FORM(:SALT, COALESCE(:PASWORD, '')) INTO :FORM;
    END
    IF (FORM IS DISTINCT FROM STORED) THEN
    BEGIN
        SUSPEND;
        EXIT;
    END
    OPKEY = GROUPID * 10000 + OPCODE;
    IF (EXISTS (SELECT 1 FROM LOGONUSERLIST L WHERE L.OPCODE = :OPKEY)) THEN
    BEGIN
        NUM = -3;
        SUSPEND;
        EXIT;
    END
    INSERT INTO LOGONUSERLIST (OPCODE, GROUPID, LOGINCODE, PCNAME, APPVERSION, LOGONTIME)
    VALUES (:OPKEY, :GROUPID, :OPCODE, :PCNAME, :APPVERSION, CURRENT_TIMESTAMP);
    NUM = 0;
    LOGINCODE = OPCODE;
    JOBLEVEL = LVL;
    SUSPEND;
END^

-- Whether a database file exists for this server: its own file, or one it can attach. A server
-- that checks passwords lets no one attach without one; the data folders the catalog registers
-- then answer. Other files are out of a database procedure's reach and answer 0.
CREATE PROCEDURE FILE_IS_DATABASE (FILEPATH VARCHAR(260))
RETURNS (WBOOL INTEGER)
AS
DECLARE PROBE INTEGER;
DECLARE UNAUTHENTICATED INTEGER = 0;
DECLARE NORMAL VARCHAR(260);
DECLARE DIR VARCHAR(260);
BEGIN
    WBOOL = 0;
    IF (FILEPATH = RDB$GET_CONTEXT('SYSTEM', 'DB_NAME')) THEN
    BEGIN
        WBOOL = 1;
        SUSPEND;
        EXIT;
    END
    BEGIN
        EXECUTE STATEMENT 'SELECT 1 FROM RDB$DATABASE'
            ON EXTERNAL DATA SOURCE :FILEPATH
            AS USER CURRENT_USER
            INTO :PROBE;
        WBOOL = 1;
        WHEN ANY DO
            IF (GDSCODE = 335544472) THEN
                UNAUTHENTICATED = 1;
    END
    IF (UNAUTHENTICATED = 1) THEN
    BEGIN
        NORMAL = REPLACE(FILEPATH, '\', '/');
        DIR = LEFT(NORMAL, CHAR_LENGTH(NORMAL) - POSITION('/', REVERSE(NORMAL)));
        IF (EXISTS (SELECT 1 FROM DATALIST D WHERE REPLACE(D.PASNAME, '\', '/') = :DIR)
            OR EXISTS (SELECT 1 FROM CHILD_DATALIST D WHERE REPLACE(D.PASNAME, '\', '/') = :DIR)) THEN
            WBOOL = 1;
    END
    SUSPEND;
END^

-- File operations on the server: FEXIST answers for database files; FCOPY and FDEL cannot be
-- done from inside the database and answer 0.
CREATE PROCEDURE FILEOPERATION (MODE VARCHAR(10), FILEPATH1 VARCHAR(260), FILEPATH2 VARCHAR(260))
RETURNS (WBOOL INTEGER)
AS
BEGIN
    WBOOL = 0;
    IF (UPPER(MODE) = 'FEXIST') THEN
        SELECT WBOOL FROM FILE_IS_DATABASE(:FILEPATH1) INTO :WBOOL;
    SUSPEND;
END^

-- Folder tests on the server: DEXIST answers for the folder of this database and the folders
-- of the registered data sets; MKDIR and RMDIR cannot be done here and answer 0.
CREATE PROCEDURE DIRECTORYTEST (MODE VARCHAR(10), FILEPATH1 VARCHAR(260))
RETURNS (WBOOL INTEGER)
AS
DECLARE DIR VARCHAR(260);
DECLARE OWN VARCHAR(260);
BEGIN
    WBOOL = 0;
    IF (UPPER(MODE) = 'DEXIST' AND COALESCE(FILEPATH1, '') <> '') THEN
    BEGIN
        DIR = REPLACE(FILEPATH1, '\', '/');
        IF (RIGHT(DIR, 1) = '/' AND CHAR_LENGTH(DIR) > 1) THEN
            DIR = LEFT(DIR, CHAR_LENGTH(DIR) - 1);
        OWN = RDB$GET_CONTEXT('SYSTEM', 'DB_NAME');
        IF (OWN STARTING WITH DIR || '/') THEN
            WBOOL = 1;
        ELSE IF (EXISTS (SELECT 1 FROM DATALIST D
                         WHERE REPLACE(D.PASNAME, '\', '/') = :DIR
                            OR REPLACE(D.PASNAME, '\', '/') STARTING WITH :DIR || '/')) THEN
            WBOOL = 1;
        ELSE IF (EXISTS (SELECT 1 FROM CHILD_DATALIST D
                         WHERE REPLACE(D.PASNAME, '\', '/') = :DIR
                            OR REPLACE(D.PASNAME, '\', '/') STARTING WITH :DIR || '/')) THEN
            WBOOL = 1;
    END
    SUSPEND;
END^

-- A POSIX server has no 8.3 names: the short name is the name itself.
CREATE PROCEDURE LONGTOSHORTFILENAME (LONGNAME VARCHAR(260))
RETURNS (SHORTNAME VARCHAR(260))
AS
BEGIN
    SHORTNAME = LONGNAME;
    SUSPEND;
END^

SET TERM ; ^

COMMIT;

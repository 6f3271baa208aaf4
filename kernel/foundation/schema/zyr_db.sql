-- The console's business database: every table, index, saved query (view)
-- and deletion rule (trigger). The file is encrypted; the console's
-- installation creates it from this script, and nothing else creates,
-- alters or drops a table.
--
-- Conventions:
-- - IDs are auto-numbered integer keys, never reused; 0 in a referencing
--   column means none.
-- - Date/time columns hold REAL days since 30 December 1899, the time of day
--   as the fraction; 0 means no date.
-- - Yes/no columns hold 0 or 1 and are tested as "<> 0".
-- - Credits and durations are seconds, money amounts whole currency units,
--   validity periods days, week days 1 = Monday .. 7 = Sunday, hours 0..23.
-- - Names that the system looks up compare without regard to letter case
--   (COLLATE NOCASE), as the lookups always have. The system's connections
--   give NOCASE the letters of Latin-1 and Latin Extended-A too (É = é).
-- - Table names containing "+" are written in square brackets; the column
--   Group is always quoted.

-- Customer accounts; also the console's own users and cashiers.
CREATE TABLE tblAccounts (
    Account_ID      INTEGER PRIMARY KEY AUTOINCREMENT,
    AccountName     TEXT    NOT NULL DEFAULT '' COLLATE NOCASE, -- log-in name, one per account by rule of the writers
    AccountPassword TEXT    NOT NULL DEFAULT '',   -- log-in password (compared exactly by the log-in)
    Active          INTEGER NOT NULL DEFAULT 0,    -- yes/no: the account may be used
    CreationDate    REAL    NOT NULL DEFAULT 0,    -- date and time of creation
    Credit          INTEGER NOT NULL DEFAULT 0,    -- remaining credit, seconds
    CreditTotal     INTEGER NOT NULL DEFAULT 0,    -- seconds used since the last automatic bonus
    DaysAllowed     INTEGER NOT NULL DEFAULT -1,   -- validity in days from LastUseDate (or CreationDate); -1 never expires
    DeletedFlag     INTEGER NOT NULL DEFAULT 0,    -- yes/no: in the recycle bin
    Description     TEXT    NOT NULL DEFAULT '',
    Email           TEXT    NOT NULL DEFAULT '',   -- e-mail address of the holder
    FirstName       TEXT    NOT NULL DEFAULT '',   -- family name
    "Group"         INTEGER NOT NULL DEFAULT 0,    -- Group_ID of the account's group
    LastUpdateDate  REAL    NOT NULL DEFAULT 0,    -- date and time of the last update
    LastUseDate     REAL    NOT NULL DEFAULT 0,    -- day of the last use; 0 before the first
    LastUsePC       INTEGER NOT NULL DEFAULT 1,    -- Machine_ID of the workstation last used
    LastUseTime     INTEGER NOT NULL DEFAULT 0,    -- seconds used in the current or last session
    Old             INTEGER NOT NULL DEFAULT 0,    -- age of the holder
    Phone           TEXT    NOT NULL DEFAULT '',
    Pseudo          TEXT    NOT NULL DEFAULT '',   -- nickname
    SecondName      TEXT    NOT NULL DEFAULT '',   -- given name
    SecretAnswer    TEXT    NOT NULL DEFAULT '',   -- answer to the secret question
    SecretQuestion  INTEGER NOT NULL DEFAULT 0,    -- SecretQuestion_ID of the account's question
    Sex             INTEGER NOT NULL DEFAULT 0     -- 0 none, 1 male, 2 female, 3 couple
);
CREATE INDEX idxAccountsName ON tblAccounts (AccountName);
CREATE INDEX idxAccountsGroup ON tblAccounts ("Group");
CREATE INDEX idxAccountsDeleted ON tblAccounts (DeletedFlag);

-- User groups: rights, automatic credit, allowed applications and games.
CREATE TABLE tblGroups (
    Group_ID          INTEGER PRIMARY KEY AUTOINCREMENT,
    GroupName         TEXT    NOT NULL DEFAULT '' COLLATE NOCASE, -- groups are found and saved by name
    GroupDescription  TEXT    NOT NULL DEFAULT '',
    AutoCredit        INTEGER NOT NULL DEFAULT 0, -- seconds the daily automatic credit sets each account to
    IncrementalCredit INTEGER NOT NULL DEFAULT 0, -- yes/no: ticket sessions of the group count up
    Authorisations1   INTEGER NOT NULL DEFAULT 1, -- the rights, bit n = right of ordinal n (1 = cleared)
    Authorisations2   INTEGER NOT NULL DEFAULT 1  -- written with the same value as Authorisations1; unread
);
CREATE INDEX idxGroupsName ON tblGroups (GroupName);

-- Applications, games and authorisation settings of each group: one row per pair.
CREATE TABLE [tblGroups+Applications] (
    Group_ID       INTEGER NOT NULL,
    Application_ID INTEGER NOT NULL,
    PRIMARY KEY (Group_ID, Application_ID)
);
CREATE TABLE [tblGroups+Games] (
    Group_ID INTEGER NOT NULL,
    Game_ID  INTEGER NOT NULL,
    PRIMARY KEY (Group_ID, Game_ID)
);
CREATE TABLE [tblGroups+Authorisations] (
    Group_ID         INTEGER NOT NULL,
    Authorisation_ID INTEGER NOT NULL,
    Value            INTEGER NOT NULL DEFAULT 0,  -- yes/no: the authorisation is on
    ValueEx          TEXT    NOT NULL DEFAULT '', -- extra text of the setting
    PRIMARY KEY (Group_ID, Authorisation_ID)
);

-- Applications and games installed on each workstation: one row per pair.
CREATE TABLE [tblMachines+Applications] (
    Machine_ID     INTEGER NOT NULL,
    Application_ID INTEGER NOT NULL,
    PRIMARY KEY (Machine_ID, Application_ID)
);
CREATE TABLE [tblMachines+Games] (
    Machine_ID INTEGER NOT NULL,
    Game_ID    INTEGER NOT NULL,
    PRIMARY KEY (Machine_ID, Game_ID)
);

-- Secret questions offered when an account is created.
CREATE TABLE tblSecretQuestions (
    SecretQuestion_ID INTEGER PRIMARY KEY AUTOINCREMENT,
    Question          TEXT NOT NULL DEFAULT '' COLLATE NOCASE
);
CREATE INDEX idxSecretQuestionsQuestion ON tblSecretQuestions (Question);

-- Prepaid tickets with a recharge code.
CREATE TABLE tblTickets (
    Ticket_ID       INTEGER PRIMARY KEY AUTOINCREMENT, -- also the printed ticket number
    Code            TEXT    NOT NULL DEFAULT '' COLLATE NOCASE, -- recharge code, one per ticket by rule of the writers
    Owner           INTEGER NOT NULL DEFAULT 0,  -- Account_ID of the console user who created it
    "Group"         INTEGER NOT NULL DEFAULT 0,  -- Group_ID of the ticket's group
    HourFormulaName INTEGER NOT NULL DEFAULT 0,  -- HourFormula_id of the ticket's hour formula (an ID)
    Active          INTEGER NOT NULL DEFAULT 0,  -- yes/no: sold at the cash desk
    ActivationDate  REAL    NOT NULL DEFAULT 0,  -- day of activation; 0 before
    Cost            INTEGER NOT NULL DEFAULT 0,  -- price, money
    CreationDate    REAL    NOT NULL DEFAULT 0,  -- day of creation (no time)
    Credit          INTEGER NOT NULL DEFAULT 0,  -- remaining credit, seconds
    DaysAllowed     INTEGER NOT NULL DEFAULT 0,  -- validity in days from ActivationDate
    DeletedFlag     INTEGER NOT NULL DEFAULT 0,  -- yes/no: in the recycle bin, or used up
    LastUseDate     REAL    NOT NULL DEFAULT 0,  -- day of the last use
    LastUsePC       INTEGER NOT NULL DEFAULT 1,  -- Machine_ID of the workstation last used
    LastUseTime     INTEGER NOT NULL DEFAULT 0,  -- seconds used in the current or last session
    PrintFlag       INTEGER NOT NULL DEFAULT 0,  -- yes/no: printed
    UsedFlag        INTEGER NOT NULL DEFAULT 0   -- yes/no: a session was opened on it or its credit moved
);
CREATE INDEX idxTicketsCode ON tblTickets (Code);
CREATE INDEX idxTicketsGroup ON tblTickets ("Group");
CREATE INDEX idxTicketsHourFormula ON tblTickets (HourFormulaName);
CREATE INDEX idxTicketsDeleted ON tblTickets (DeletedFlag);

-- Named windows of week days and hours in which a ticket may be used.
CREATE TABLE tblHourFormulas (
    HourFormula_id INTEGER PRIMARY KEY AUTOINCREMENT,
    Intitule       TEXT    NOT NULL DEFAULT '' COLLATE NOCASE, -- name
    StartDay       INTEGER NOT NULL DEFAULT 1,
    StartHour      INTEGER NOT NULL DEFAULT 0,
    EndDay         INTEGER NOT NULL DEFAULT 7,
    EndHour        INTEGER NOT NULL DEFAULT 23
);
CREATE INDEX idxHourFormulasName ON tblHourFormulas (Intitule);

-- Price list of time credit per hour formula.
CREATE TABLE tblCreditsTemps (
    CreditTemps_id    INTEGER PRIMARY KEY AUTOINCREMENT,
    FormuleHoraire_id INTEGER NOT NULL DEFAULT 0, -- HourFormula_id of the formula
    ValeurCredit      INTEGER NOT NULL DEFAULT 0, -- credit, seconds
    Cout              INTEGER NOT NULL DEFAULT 0  -- price, money
);
CREATE INDEX idxCreditsTempsFormula ON tblCreditsTemps (FormuleHoraire_id);

-- Products sold at the cash desk.
CREATE TABLE tblProducts (
    Product_id      INTEGER PRIMARY KEY AUTOINCREMENT,
    Name            TEXT    NOT NULL DEFAULT '' COLLATE NOCASE,
    QuantityPerUnit INTEGER NOT NULL DEFAULT 0,
    UnitCost        INTEGER NOT NULL DEFAULT 0 -- money
);
CREATE INDEX idxProductsName ON tblProducts (Name);

-- Workstations recorded at their hand-shake.
CREATE TABLE tblMachines (
    Machine_ID  INTEGER PRIMARY KEY AUTOINCREMENT,
    MachineName TEXT    NOT NULL DEFAULT '' COLLATE NOCASE,
    Os          TEXT    NOT NULL DEFAULT '',
    Cpu         TEXT    NOT NULL DEFAULT '',
    Ram         INTEGER NOT NULL DEFAULT 0, -- megabytes
    Geography   TEXT    NOT NULL DEFAULT ''
);
CREATE INDEX idxMachinesName ON tblMachines (MachineName);

CREATE TABLE tblApplications (
    Application_ID  INTEGER PRIMARY KEY AUTOINCREMENT,
    ApplicationName TEXT NOT NULL DEFAULT '' COLLATE NOCASE,
    CommandLine     TEXT NOT NULL DEFAULT '' COLLATE NOCASE
);
CREATE INDEX idxApplicationsName ON tblApplications (ApplicationName, CommandLine);

CREATE TABLE tblGames (
    Game_ID     INTEGER PRIMARY KEY AUTOINCREMENT,
    GameName    TEXT NOT NULL DEFAULT '' COLLATE NOCASE,
    CommandLine TEXT NOT NULL DEFAULT '' COLLATE NOCASE,
    Description TEXT NOT NULL DEFAULT ''
);
CREATE INDEX idxGamesName ON tblGames (GameName, CommandLine);

CREATE TABLE tblAuthorisations (
    Authorisation_ID  INTEGER PRIMARY KEY AUTOINCREMENT,
    AuthorisationName TEXT NOT NULL DEFAULT '' COLLATE NOCASE,
    Description       TEXT NOT NULL DEFAULT ''
);
CREATE INDEX idxAuthorisationsName ON tblAuthorisations (AuthorisationName);

-- Cash journal: one row per recorded operation. Operation_id is the row's
-- own key, so that a cancellation removes exactly the row it cancels.
CREATE TABLE tblOperations (
    Operation_id  INTEGER PRIMARY KEY AUTOINCREMENT,
    DateOperation REAL    NOT NULL DEFAULT 0,  -- date and time of the operation
    CodeRubrique  TEXT    NOT NULL DEFAULT '', -- rubric ("00" tickets, "01" credit, "02" products) + "01"
    Intitule      TEXT    NOT NULL DEFAULT '', -- label of the operation
    CodeBudget    INTEGER NOT NULL DEFAULT 0,  -- Budget_id current when the till was opened; 0 none
    Recette       INTEGER NOT NULL DEFAULT 0,  -- amount received, money
    Solde         INTEGER NOT NULL DEFAULT 0,  -- amount counted in the balance, money
    Employe       INTEGER NOT NULL DEFAULT 0   -- Account_ID of the cashier
);
CREATE INDEX idxOperationsDate ON tblOperations (DateOperation);
CREATE INDEX idxOperationsEmploye ON tblOperations (Employe, DateOperation);

-- Bonus journal.
CREATE TABLE tblBonus (
    DateBonus    REAL    NOT NULL DEFAULT 0,
    ValeurCredit INTEGER NOT NULL DEFAULT 0,  -- seconds given
    Beneficiaire TEXT    NOT NULL DEFAULT '', -- the account name, or "N°" + the ticket ID
    TypeCompte   INTEGER NOT NULL DEFAULT 1,  -- yes/no: 1 an account (left unwritten for accounts), 0 a ticket
    Employe      INTEGER NOT NULL DEFAULT 0   -- Account_ID of the cashier
);
CREATE INDEX idxBonusEmploye ON tblBonus (Employe);

-- Tills: one row per opening; DateFin 0 marks an open till.
CREATE TABLE tblCaisses (
    Caisse_id   INTEGER PRIMARY KEY AUTOINCREMENT,
    Caissier_id INTEGER NOT NULL DEFAULT 0, -- Account_ID of the cashier
    DateDebut   REAL    NOT NULL DEFAULT 0, -- date and time of opening
    DateFin     REAL    NOT NULL DEFAULT 0  -- date and time of closing; 0 while open
);
CREATE INDEX idxCaissesCashier ON tblCaisses (Caissier_id, DateFin);

-- Budgets: the cash desk reads the last one; no writer in the system.
CREATE TABLE tblBudgets (
    Budget_id INTEGER PRIMARY KEY
);

-- Labels of the cash-journal rubrics, by rubric code.
CREATE TABLE tblRubriques (
    CodeRubrique TEXT PRIMARY KEY,
    Intitule     TEXT NOT NULL DEFAULT ''
);
INSERT INTO tblRubriques (CodeRubrique, Intitule) VALUES ('0001', 'Vente de tickets');
INSERT INTO tblRubriques (CodeRubrique, Intitule) VALUES ('0101', 'Vente de crédit');
INSERT INTO tblRubriques (CodeRubrique, Intitule) VALUES ('0201', 'Vente de produits');

-- ------------------------------------------------------------ deletion rules

-- Deleting a group deletes the accounts and tickets of that group.
CREATE TRIGGER trgGroupsDelete AFTER DELETE ON tblGroups
BEGIN
    DELETE FROM tblAccounts WHERE "Group" = OLD.Group_ID;
    DELETE FROM tblTickets WHERE "Group" = OLD.Group_ID;
END;

-- Deleting an hour formula deletes the tickets that use it.
CREATE TRIGGER trgHourFormulasDelete AFTER DELETE ON tblHourFormulas
BEGIN
    DELETE FROM tblTickets WHERE HourFormulaName = OLD.HourFormula_id;
END;

-- ------------------------------------------------------------- saved queries

-- One row per ticket with its hour formula; updatable (the ticket columns).
CREATE VIEW rqtTickets AS
SELECT tblTickets.Ticket_ID, tblTickets.Code, tblTickets.Owner, tblTickets."Group",
       tblTickets.HourFormulaName, tblTickets.Active, tblTickets.ActivationDate, tblTickets.Cost,
       tblTickets.CreationDate, tblTickets.Credit, tblTickets.DaysAllowed, tblTickets.DeletedFlag,
       tblTickets.LastUseDate, tblTickets.LastUsePC, tblTickets.LastUseTime, tblTickets.PrintFlag,
       tblTickets.UsedFlag,
       tblHourFormulas.HourFormula_id, tblHourFormulas.Intitule,
       tblHourFormulas.StartDay, tblHourFormulas.StartHour,
       tblHourFormulas.EndDay, tblHourFormulas.EndHour
FROM tblTickets LEFT JOIN tblHourFormulas ON tblHourFormulas.HourFormula_id = tblTickets.HourFormulaName;

CREATE TRIGGER trgTicketsViewUpdate INSTEAD OF UPDATE ON rqtTickets
BEGIN
    UPDATE tblTickets SET
        Code = NEW.Code, Owner = NEW.Owner, "Group" = NEW."Group", HourFormulaName = NEW.HourFormulaName,
        Active = NEW.Active, ActivationDate = NEW.ActivationDate, Cost = NEW.Cost,
        CreationDate = NEW.CreationDate, Credit = NEW.Credit, DaysAllowed = NEW.DaysAllowed,
        DeletedFlag = NEW.DeletedFlag, LastUseDate = NEW.LastUseDate, LastUsePC = NEW.LastUsePC,
        LastUseTime = NEW.LastUseTime, PrintFlag = NEW.PrintFlag, UsedFlag = NEW.UsedFlag
    WHERE Ticket_ID = OLD.Ticket_ID;
END;

-- One row per credit price with its hour formula.
CREATE VIEW rqtCreditsTemps AS
SELECT tblHourFormulas.Intitule, tblHourFormulas.HourFormula_id, tblCreditsTemps.CreditTemps_id,
       tblCreditsTemps.ValeurCredit, tblCreditsTemps.Cout
FROM tblCreditsTemps INNER JOIN tblHourFormulas
     ON tblHourFormulas.HourFormula_id = tblCreditsTemps.FormuleHoraire_id;

-- Tickets the cleaning may mark as used up: used and not yet deleted.
-- Updatable (DeletedFlag and Credit).
CREATE VIEW rqtGetExpiredTickets AS
SELECT Ticket_ID, Code, Credit, DeletedFlag, UsedFlag, Active, ActivationDate, DaysAllowed
FROM tblTickets
WHERE UsedFlag <> 0 AND NOT (DeletedFlag <> 0);

CREATE TRIGGER trgExpiredTicketsViewUpdate INSTEAD OF UPDATE ON rqtGetExpiredTickets
BEGIN
    UPDATE tblTickets SET DeletedFlag = NEW.DeletedFlag, Credit = NEW.Credit
    WHERE Ticket_ID = OLD.Ticket_ID;
END;

-- One row per bonus with the account name of the cashier who gave it.
CREATE VIEW rqtFrees AS
SELECT tblBonus.DateBonus, tblBonus.ValeurCredit, tblBonus.Beneficiaire, tblBonus.TypeCompte,
       tblBonus.Employe, tblAccounts.AccountName
FROM tblBonus INNER JOIN tblAccounts ON tblAccounts.Account_ID = tblBonus.Employe;

-- One row per cashier who gave bonuses.
CREATE VIEW rqtFreeGivers AS
SELECT tblAccounts.Account_ID, tblAccounts.AccountName,
       trim(tblAccounts.FirstName || ' ' || tblAccounts.SecondName) AS EmployeeName
FROM tblAccounts
WHERE tblAccounts.Account_ID IN (SELECT Employe FROM tblBonus)
ORDER BY tblAccounts.AccountName;

-- One row per cashier (an account that opened a till).
CREATE VIEW rqtCashiersAccountName AS
SELECT tblAccounts.Account_ID, tblAccounts.AccountName
FROM tblAccounts
WHERE tblAccounts.Account_ID IN (SELECT Caissier_id FROM tblCaisses)
ORDER BY tblAccounts.AccountName;

-- One row per journal row with its till, cashier and rubric. A journal row
-- belongs to the cashier's till that was open at the time of the operation.
CREATE VIEW rqtOperationsCaisses AS
SELECT tblCaisses.Caisse_id, tblCaisses.DateDebut, tblCaisses.DateFin,
       trim(tblAccounts.FirstName || ' ' || tblAccounts.SecondName) AS Nom,
       tblGroups.GroupName, tblOperations.CodeRubrique,
       tblRubriques.Intitule AS "tblRubriques.Intitule",
       tblOperations.DateOperation,
       tblOperations.Intitule AS "tblOperations.Intitule",
       tblOperations.Solde, tblOperations.Employe
FROM tblOperations
     INNER JOIN tblCaisses ON tblCaisses.Caissier_id = tblOperations.Employe
                          AND tblOperations.DateOperation >= tblCaisses.DateDebut
                          AND (tblCaisses.DateFin = 0 OR tblOperations.DateOperation <= tblCaisses.DateFin)
     LEFT JOIN tblAccounts ON tblAccounts.Account_ID = tblOperations.Employe
     LEFT JOIN tblGroups ON tblGroups.Group_ID = tblAccounts."Group"
     LEFT JOIN tblRubriques ON tblRubriques.CodeRubrique = tblOperations.CodeRubrique;

-- One row per journal row with its cashier.
CREATE VIEW rqtOperations1 AS
SELECT tblAccounts.Account_ID,
       trim(tblAccounts.FirstName || ' ' || tblAccounts.SecondName) AS Nom,
       tblGroups.GroupName, tblOperations.DateOperation,
       tblOperations.Intitule AS "tblOperations.Intitule",
       tblOperations.Solde
FROM tblOperations
     INNER JOIN tblAccounts ON tblAccounts.Account_ID = tblOperations.Employe
     LEFT JOIN tblGroups ON tblGroups.Group_ID = tblAccounts."Group";

-- One row per account with its e-mail address.
CREATE VIEW rqtEmails AS
SELECT tblAccounts.AccountName,
       trim(tblAccounts.FirstName || ' ' || tblAccounts.SecondName) AS Nom,
       tblAccounts.Email
FROM tblAccounts;

PRAGMA user_version = 2;

package com.orvik.kelvo.mesk.store;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.orvik.kelvo.common.parl.api.Context;
import com.orvik.kelvo.common.parl.api.PARLException;
import com.orvik.kelvo.mesk.admin.Administration;
import com.orvik.kelvo.mesk.admin.Outbox;
import com.orvik.kelvo.mesk.metadata.MDFollowOnAction;
import com.orvik.kelvo.mesk.metadata.MDNotificationAction;
import com.orvik.kelvo.mesk.metadata.MDScheduleEvent;
import com.orvik.kelvo.mesk.metadata.MDSharedNamedSchedule;
import com.orvik.kelvo.mesk.metadata.MDSuccessCodeSet;
import com.orvik.kelvo.mesk.metadata.MDTask;
import com.orvik.kelvo.mesk.metadata.MDTaskExec;
import com.orvik.kelvo.mesk.metadata.MDTaskHistory;
import com.orvik.kelvo.mesk.metadata.MDTaskHistoryType;
import com.orvik.kelvo.mesk.metadata.MDTaskResult;
import com.orvik.kelvo.mesk.metadata.MDTaskStatistic;
import com.orvik.kelvo.mesk.metadata.MDTaskStatisticType;
import com.orvik.kelvo.mesk.metadata.MDTaskType;
import com.orvik.kelvo.mesk.metadata.MDUser;
import com.orvik.kelvo.mesk.metadata.MDUtility;
import com.orvik.kelvo.tools.conn.ConnectionPoolManager;
import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.lang.reflect.Field;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.PosixFilePermissions;
import java.sql.Connection;
import java.sql.DriverManager;
import java.sql.ResultSet;
import java.sql.SQLException;
import java.sql.Statement;
import java.sql.Timestamp;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/** What a store that is a file does with files that are wrong, full, locked, foreign or forbidden. */
final class SqliteFileTest {
    @TempDir
    Path folder;

    private final PARLException outcome = new PARLException(0, null);

    private Path file() {
        return folder.resolve("store.mesk");
    }

    private String url() {
        return "jdbc:sqlite:" + file();
    }

    private int connect(String url) {
        Context context = MDUtility.connectMD(url, null, "root", "open sesame", outcome);
        int code = outcome.getRC();
        if (context != null) {
            MDUtility.disconnectMD(context, outcome);
            assertEquals(StoreCodes.OK, outcome.getRC());
        }
        return code;
    }

    private void raw(String... statements) throws SQLException {
        try (Connection connection = DriverManager.getConnection(url()); Statement statement =
                connection.createStatement()) {
            for (String each : statements) {
                statement.execute(each);
            }
        }
    }

    @Test
    void aNewStoreAndItsKeyAreForTheirOwnerOnly() throws IOException {
        try (Session session = new Session(url())) {
            MDTask task = session.newTask("secret");
            assertFalse(Files.exists(folder.resolve("store.mesk.key")), "a key before there is a password");
            task.setPasswordString("open sesame");
            session.update(task);
            session.commit();
            try (Stream<Path> files = Files.list(folder)) {
                for (Path each : (Iterable<Path>) files::iterator) {
                    assertEquals("rw-------", PosixFilePermissions.toString(Files.getPosixFilePermissions(each)),
                        each.toString());
                }
            }
        }
        assertEquals(32, Files.size(folder.resolve("store.mesk.key")));
    }

    @Test
    void aPathIsAStoreToo() {
        assertEquals(StoreCodes.OK, connect(file().toString()));
        assertTrue(Files.exists(file()));
    }

    @Test
    void anEmptyFileBecomesAStore() throws IOException {
        Files.createFile(file());
        assertEquals(StoreCodes.OK, connect(url()));
    }

    @Test
    void passwordsAreInNoFileInClear() throws IOException {
        String password = "Correct-Horse-Battery";
        try (Session session = new Session(url())) {
            MDTask task = session.newTask("secret");
            task.setPasswordString(password);
            session.update(task);
            MDTaskExec run = new MDTaskExec();
            run.setPasswordString(password);
            session.insert(run);
            session.newHistory(task, 1, 2);
            session.commit();
            inNoFile(password);
        }
        inNoFile(password);
        try (Session session = new Session(url())) {
            assertEquals(password, session.task(1).getPasswordString());
        }
    }

    private void inNoFile(String password) throws IOException {
        try (Stream<Path> files = Files.list(folder)) {
            for (Path each : (Iterable<Path>) files::iterator) {
                String content = new String(Files.readAllBytes(each), StandardCharsets.ISO_8859_1);
                assertFalse(content.contains(password), each.toString());
                assertFalse(content.contains(password.substring(0, 8)), each.toString());
            }
        }
    }

    @Test
    void equalPasswordsAreSealedDifferently() {
        try (Session session = new Session(url())) {
            for (String name : List.of("first", "second")) {
                MDTask task = session.newTask(name);
                task.setPasswordString("same");
                session.update(task);
            }
            assertEquals(2, session.number("SELECT count(DISTINCT password) FROM task"));
        }
    }

    @Test
    void aPasswordWithoutItsKeyIsDamagedAndTheRestOfTheTaskIsThere() throws IOException {
        try (Session session = new Session(url())) {
            MDTask task = session.newTask("secret");
            task.setPasswordString("open sesame");
            session.update(task);
            session.commit();
        }
        byte[] key = Files.readAllBytes(folder.resolve("store.mesk.key"));
        key[0] ^= 1;
        Files.write(folder.resolve("store.mesk.key"), key);
        lockedSecret();
        Files.delete(folder.resolve("store.mesk.key"));
        lockedSecret();
    }

    private void lockedSecret() {
        try (Session session = new Session(url())) {
            MDTask task = session.task(1);
            assertNull(task.getPasswordString());
            assertNull(task.getPassword());
            assertNull(task.getPassword(session.context, session.outcome));
            session.expect(StoreCodes.DAMAGED);
            assertEquals("secret", task.getTaskName());
            task.setDescription("still writable");
            session.update(task);
        }
    }

    @Test
    void twoSessionsAgreeOnOneKey() {
        try (Session first = new Session(url()); Session second = new Session(url())) {
            MDTask one = first.newTask("one");
            one.setPasswordString("1");
            first.update(one);
            first.commit();
            MDTask two = second.newTask("two");
            two.setPasswordString("2");
            second.update(two);
            second.commit();
            assertEquals("2", first.task(two.getTaskID()).getPasswordString());
            assertEquals("1", second.task(one.getTaskID()).getPasswordString());
        }
    }

    @Test
    void aTextFileIsNotAStoreAndStaysAsItIs() throws IOException {
        byte[] text = "Dear diary, this is long enough to be read as a header of some hundred bytes.\n".repeat(50)
            .getBytes(StandardCharsets.UTF_8);
        Files.write(file(), text);
        assertEquals(StoreCodes.NOT_A_STORE, connect(url()));
        assertTrue(Arrays.equals(text, Files.readAllBytes(file())));
        Files.write(file(), "short".getBytes(StandardCharsets.UTF_8));
        assertEquals(StoreCodes.NOT_A_STORE, connect(url()));
        assertEquals("short", Files.readString(file()));
    }

    @Test
    void anotherDatabaseIsNotAStoreAndStaysAsItIs() throws SQLException {
        raw("CREATE TABLE album (title TEXT)");
        assertEquals(StoreCodes.NOT_A_STORE, connect(url()));
        raw("INSERT INTO album VALUES ('kept')");
        try (Connection connection = DriverManager.getConnection(url()); Statement statement =
                connection.createStatement()) {
            assertEquals(1, statement.executeQuery("SELECT count(*) FROM sqlite_master").getInt(1));
        }
    }

    @Test
    void aNewerStoreIsRefusedUnchanged() throws SQLException {
        assertEquals(StoreCodes.OK, connect(url()));
        raw("UPDATE store_schema SET version = version + 1");
        assertEquals(StoreCodes.STORE_TOO_NEW, connect(url()));
        raw("UPDATE store_schema SET version = version - 1");
        assertEquals(StoreCodes.OK, connect(url()));
        raw("DELETE FROM store_schema");
        assertEquals(StoreCodes.DAMAGED, connect(url()));
    }

    @Test
    void aStoreOfTheFirstReleaseIsUpgradedAndKeepsAll() throws Exception {
        long taskID;
        long ruleID;
        String current = "jdbc:sqlite:" + folder.resolve("current.mesk");
        try (Session session = new Session(current)) {
            Administration.createGroup(session.context, "night", session.outcome);
            Administration.addMember(session.context, "night", "root", session.outcome);
            session.done();
            session.commit();
            MDUtility.markedByScheduler(current, null, "root", null, "first", session.outcome);
            session.done();
            MDTask task = session.newTask("kept");
            task.setPasswordString("open sesame");
            task.setScriptContentString("echo kept");
            task.setFollowOnTaskEnable(1);
            task.setNotificationEnable(1);
            session.update(task);
            task.setExecutePermission(session.context, session.newUser("ANNE"), true, session.outcome);
            MDScheduleEvent rule = session.newRule(task);
            MDTaskExec run = session.newRun(task, rule, 1_700_000_000_000L);
            withActions(session, run);
            withActions(session, session.newRun(task, rule, 1_700_000_060_000L));
            MDTaskHistory history = session.newHistory(task, 1_700_000_000_000L, 2);
            history.addTaskResult(session.context, new MDTaskResult(), session.outcome);
            session.done();
            run.setTaskHistoryID(history.getTaskHistoryID());
            run.setStatus(2);
            session.update(run);
            session.commit();
            taskID = task.getTaskID();
            ruleID = rule.getScheduleEventID();
        }
        List<String> tables = makeFirstReleaseStore(folder.resolve("current.mesk"));
        Files.copy(folder.resolve("current.mesk.key"), folder.resolve("store.mesk.key"));
        List<String> before = rows(tables);
        for (String table : tables) {
            assertFalse(rows(List.of(table)).isEmpty(), table);
        }
        try (Session session = new Session(url())) {
            assertEquals(Schema.LATEST, session.number("SELECT version FROM store_schema"));
            assertEquals(before, rows(tables));
            MDTask task = session.task(taskID);
            assertEquals("open sesame", task.getPasswordString());
            assertTrue(task.getExecutePermission(session.context, new MDUser("ANNE"), session.outcome));
            MDTaskExec twin = session.newRun(task, session.rule(ruleID), 1_700_000_000_000L);
            twin.setStatus(2);
            session.update(twin, StoreCodes.CLAIMED);
            session.newHistory(task, 1_700_000_060_000L, 2);
            assertEquals(1, session.number("SELECT count(*) FROM task_snapshot"));
            session.newAction(task, 1, session.newTask("next"));
            session.newHistory(task, 1_700_000_120_000L, 2);
            assertEquals(2, session.number("SELECT count(*) FROM task_snapshot"));
            session.commit();
        }
        String everything = "SELECT type || ' ' || name || ' ' || coalesce(sql, '') FROM sqlite_master ORDER BY type, name";
        assertEquals(read(current, everything), read(url(), everything));
    }

    private static void withActions(Session session, MDTaskExec run) {
        run.setUseTaskActions(1);
        run.setUseNotification(1);
        session.update(run);
    }

    @Test
    void tasksOfTheFirstReleaseGetTheirActionsSwitchedOn() throws Exception {
        try (Session session = new Session("jdbc:sqlite:" + folder.resolve("current.mesk"))) {
            MDTask task = session.newTask("kept");
            session.newRun(task, session.newRule(task), 1_700_000_000_000L);
            session.commit();
        }
        makeFirstReleaseStore(folder.resolve("current.mesk"));
        try (Session session = new Session(url())) {
            assertEquals(1, session.number("SELECT count(*) FROM task"));
            assertEquals(1, session.number("SELECT min(follow_on_task_enable + notification_enable = 2) FROM task"));
            assertEquals(1, session.number("SELECT min(use_task_actions + use_notification = 2) FROM task_exec"));
            assertEquals(2, session.number("SELECT version FROM task"), "who read it before is told");
            assertEquals(2, session.number("SELECT version FROM task_exec"));
        }
    }

    /** Makes the file a store of the first schema script with the rows of another store; answers its tables. */
    private List<String> makeFirstReleaseStore(Path other) throws Exception {
        String script;
        try (InputStream stream = Schema.class.getResourceAsStream("/schema/sqlite/001.sql")) {
            script = new String(stream.readAllBytes(), StandardCharsets.UTF_8).replaceAll("(?m)^--.*\n", "");
        }
        List<String> statements = new ArrayList<>(List.of(script.strip().split(";\n")));
        statements.add("ATTACH '" + other + "' AS other");
        List<String> tables = new ArrayList<>();
        for (String statement : statements) {
            if (statement.startsWith("CREATE TABLE ")) {
                tables.add(statement.split(" ")[2]);
            }
        }
        tables.remove("store_schema");
        for (String table : List.copyOf(tables)) {
            statements.add("DELETE FROM main." + table);
            statements.add("INSERT INTO main." + table + " SELECT * FROM other." + table);
        }
        statements.add("UPDATE main.store_schema SET version = 1");
        raw(statements.toArray(new String[0]));
        tables.remove("key_sequence");
        return tables;
    }

    /** Every row of the tables, as text. */
    private List<String> rows(List<String> tables) throws SQLException {
        List<String> rows = new ArrayList<>();
        for (String table : tables) {
            rows.addAll(read(url(), "SELECT * FROM " + table));
        }
        return rows;
    }

    private static List<String> read(String url, String query) throws SQLException {
        List<String> rows = new ArrayList<>();
        try (Connection connection = DriverManager.getConnection(url); Statement statement =
                connection.createStatement(); ResultSet found = statement.executeQuery(query)) {
            while (found.next()) {
                StringBuilder row = new StringBuilder();
                for (int i = 1; i <= found.getMetaData().getColumnCount(); i++) {
                    Object value = found.getObject(i);
                    row.append(value instanceof byte[] ? Arrays.toString((byte[]) value) : value).append('|');
                }
                rows.add(row.toString());
            }
        }
        return rows;
    }

    @Test
    void aDamagedFileIsToldFromOtherFailures() throws IOException {
        try (Session session = new Session(url())) {
            for (int i = 0; i < 200; i++) {
                MDTask task = session.newTask("task " + i);
                task.setScriptContentString("x".repeat(4000));
                session.update(task);
            }
            session.commit();
        }
        byte[] content = Files.readAllBytes(file());
        for (int i = 8192; i < content.length; i++) {
            content[i] = (byte) 0xA5;
        }
        Files.write(file(), content);
        Context context = MDUtility.connectMD(url(), null, null, null, outcome);
        if (context != null) {
            new MDTaskType().retrieveList(context, outcome);
        }
        assertEquals(StoreCodes.DAMAGED, outcome.getRC(), outcome.getMessage());
        assertEquals(11, MDUtility.getNestedSQLCode(outcome));
    }

    @Test
    void whatCannotBeReachedIsToldApart() {
        assertEquals(StoreCodes.CANNOT_CONNECT, connect(null));
        assertEquals(StoreCodes.CANNOT_CONNECT, connect(""));
        assertEquals(StoreCodes.CANNOT_CONNECT, connect("jdbc:nothing:here?password=open sesame"));
        assertFalse(outcome.getMessage().contains("sesame"));
        for (String url : List.of("jdbc:nothing://ali:sesame@cave/db", "jdbc:nothing:cave;password=sesame",
                "jdbc:sesame", "jdbc:sqlite:a\0b?password=sesame")) {
            assertEquals(StoreCodes.CANNOT_CONNECT, connect(url));
            assertFalse(outcome.getMessage().contains("sesame"), outcome.getMessage());
        }
        assertEquals(StoreCodes.CANNOT_CONNECT, connect(folder.resolve("missing/store.mesk").toString()));
        assertEquals(StoreCodes.CANNOT_CONNECT, connect(folder.toString()));
        assertEquals(StoreCodes.CANNOT_CONNECT, connect("a\0b"));
    }

    @Test
    void aFolderOrFileThatCannotBeWrittenIsReadOnly() throws Exception {
        Path locked = Files.createDirectory(folder.resolve("locked"));
        Path inside = locked.resolve("store.mesk");
        assertEquals(StoreCodes.OK, connect(inside.toString()));
        Files.setPosixFilePermissions(folder, PosixFilePermissions.fromString("rwxr-xr-x"));
        Files.setPosixFilePermissions(inside, PosixFilePermissions.fromString("r--r--r--"));
        Files.setPosixFilePermissions(locked, PosixFilePermissions.fromString("rwxrwxrwx"));
        assertEquals(StoreCodes.READ_ONLY, codeOfOrdinaryUser(inside));
        Files.setPosixFilePermissions(locked, PosixFilePermissions.fromString("r-xr-xr-x"));
        assertEquals(StoreCodes.READ_ONLY, codeOfOrdinaryUser(inside));
        assertEquals(StoreCodes.READ_ONLY, codeOfOrdinaryUser(locked.resolve("new.mesk")));
        Files.setPosixFilePermissions(locked, PosixFilePermissions.fromString("rwxrwxrwx"));
        assertEquals(StoreCodes.OK, codeOfOrdinaryUser(locked.resolve("new.mesk")));
    }

    @Test
    void onlyTheOwnerOfAFileWorksForOthers() throws Exception {
        Path open = Files.createDirectory(folder.resolve("open"));
        Files.setPosixFilePermissions(folder, PosixFilePermissions.fromString("rwxr-xr-x"));
        Files.setPosixFilePermissions(open, PosixFilePermissions.fromString("rwxrwxrwx"));
        Path ours = open.resolve("ours.mesk");
        assertEquals(StoreCodes.OK, connect(ours.toString()));
        Files.setPosixFilePermissions(ours, PosixFilePermissions.fromString("rw-rw-rw-"));
        if (isRoot()) {
            assertEquals(StoreCodes.OK, codeOfOrdinaryUser(ours));
            assertEquals(StoreCodes.OK, codeOfOrdinaryUser(ours, "Nobody"));
            assertEquals(StoreCodes.NOT_AUTHORISED, codeOfOrdinaryUser(ours, "root"));
            assertEquals(StoreCodes.NOT_AUTHORISED, codeOfOrdinaryUser(ours, "ADA"));
        }
        assertEquals(StoreCodes.OK, codeOfOrdinaryUser(open.resolve("theirs.mesk"), "ADA"));
        try (Session session = new Session(open.resolve("theirs.mesk").toString(), "BERT")) {
            assertTrue(new MDUser("ADA").isSuperuser(session.context, session.outcome));
        }
    }

    private static boolean isRoot() {
        return "root".equals(System.getProperty("user.name"));
    }

    /** Rights do not bind the superuser of the machine: a test that he runs asks as somebody else. */
    private int codeOfOrdinaryUser(Path store, String... name) throws Exception {
        List<String> before = isRoot()
            ? List.of("setpriv", "--reuid=65534", "--regid=65534", "--clear-groups") : List.of();
        try (Child child = new Child(before, List.of(), readableClassPath(), Connector.class,
            Stream.concat(Stream.of(store.toString()), Stream.of(name)).toArray(String[]::new))) {
            String line = child.finish().get(0);
            assertTrue(line.startsWith("code "), line);
            return Integer.parseInt(line.substring(5));
        }
    }

    /** Copies of the jars where everybody can read them: the build tree may be in a folder that only its owner enters. */
    private String readableClassPath() throws Exception {
        Path jars = folder.resolve("jars");
        List<String> copies = new ArrayList<>();
        if (!Files.exists(jars)) {
            Files.createDirectory(jars, PosixFilePermissions.asFileAttribute(
                PosixFilePermissions.fromString("rwxr-xr-x")));
        }
        for (String entry : System.getProperty("java.class.path").split(File.pathSeparator)) {
            Path copy = jars.resolve(Path.of(entry).getFileName());
            if (!Files.exists(copy)) {
                Files.copy(Path.of(entry), copy);
                Files.setPosixFilePermissions(copy, PosixFilePermissions.fromString("rw-r--r--"));
            }
            copies.add(copy.toString());
        }
        return String.join(File.pathSeparator, copies);
    }

    @Test
    void aFullDatabaseAnswersItsCodeAndKeepsWhatWasCommitted() {
        int stored = 0;
        try (Session session = new Session(url() + "?max_page_count=150")) {
            session.commit();
            while (session.outcome.getRC() == StoreCodes.OK) {
                MDTask task = new MDTask();
                task.setTaskName("task " + stored);
                task.setScriptContentString("x".repeat(20_000));
                task.insert(session.context, session.outcome);
                if (session.outcome.getRC() == StoreCodes.OK) {
                    MDUtility.commit(session.context, session.outcome);
                    stored++;
                }
            }
            session.expect(StoreCodes.DISK_FULL);
            assertEquals(13, MDUtility.getNestedSQLCode(session.outcome));
            assertTrue(stored > 5);
            MDUtility.rollback(session.context, session.outcome);
            session.done();
        }
        try (Session session = new Session(url())) {
            assertEquals(stored, session.number("SELECT count(*) FROM task"));
            session.newTask("room again");
            session.commit();
        }
    }

    @Test
    void aUnitOfWorkThatTheDatabaseEndedCannotBeCommitted() throws SQLException {
        assertEquals(StoreCodes.OK, connect(url()));
        raw("CREATE TRIGGER bomb BEFORE INSERT ON task WHEN new.task_name = 'bomb'"
            + " BEGIN SELECT RAISE(ROLLBACK, 'ended'); END");
        try (Session session = new Session(url())) {
            MDTask lost = session.newTask("lost");
            MDTask bomb = new MDTask();
            bomb.setTaskName("bomb");
            session.insert(bomb, StoreCodes.SQL_ERROR);
            assertEquals(0, lost.version());
            MDTask refused = new MDTask();
            refused.setTaskName("refused");
            session.insert(refused, StoreCodes.SQL_ERROR);
            MDUtility.commit(session.context, session.outcome);
            session.expect(StoreCodes.SQL_ERROR);
            session.insert(refused);
            session.commit();
            assertFalse(session.has(lost));
            assertTrue(session.has(refused));
        }
    }

    @Test
    void aStoreThatOthersLockIsBusyAndFreeAgainAfterwards() throws Exception {
        try (Session session = new Session(url()); Session other = new Session(url() + "?busy_timeout=1")) {
            session.newTask("holds the lock");
            MDTask waiting = new MDTask();
            waiting.setTaskName("waiting");
            other.insert(waiting, StoreCodes.BUSY);
            assertEquals(0, waiting.version());
            assertEquals(5, MDUtility.getNestedSQLCode(other.outcome));
            session.commit();
            other.insert(waiting);
            other.commit();
        }
    }

    @Test
    void manyProcessesMayMakeOneStore() throws Exception {
        List<Child> children = new ArrayList<>();
        for (int i = 0; i < 4; i++) {
            children.add(new Child(Connector.class, url()));
        }
        for (Child child : children) {
            assertEquals(List.of("code 0"), child.finish());
        }
        try (Session session = new Session(url(), "late")) {
            assertEquals(1, session.number("SELECT count(*) FROM principal"));
        }
    }

    @Test
    void durabilityCanBeGivenUpForSimulations() {
        try (Session safe = new Session(url()); Session fast = new Session(url() + "?mesk.durability=off")) {
            assertEquals(2, safe.number("PRAGMA synchronous"));
            assertEquals(0, fast.number("PRAGMA synchronous"));
            fast.newTask("fast");
            fast.commit();
        }
    }

    @Test
    void aStoreInMemoryWorksAndLeavesNoFile() throws IOException {
        try (Session session = new Session("jdbc:sqlite::memory:")) {
            MDTask task = session.newTask("volatile");
            task.setPasswordString("secret");
            session.update(task);
            session.commit();
            assertEquals("secret", session.task(task.getTaskID()).getPasswordString());
        }
        try (Stream<Path> files = Files.list(folder)) {
            assertEquals(0, files.count());
        }
    }

    @Test
    void pooledConnectionsAreUsedAgain() {
        ConnectionPoolManager.setDefaultPoolSize(2);
        try {
            for (int i = 0; i < 5; i++) {
                try (Session session = new Session(url())) {
                    session.newTask("task " + i);
                    session.commit();
                    session.newTask("rolled back " + i);
                }
            }
            try (Session session = new Session(url())) {
                assertEquals(5, session.number("SELECT count(*) FROM task"));
                assertEquals(2, session.number("PRAGMA synchronous"));
                assertEquals(1, session.number("PRAGMA foreign_keys"));
            }
        } finally {
            ConnectionPoolManager.setDefaultPoolSize(-1);
            assertEquals(0, ConnectionPoolManager.getDefaultPoolSize());
        }
    }

    @Test
    void peopleReadTimesInTheViews() {
        try (Session session = new Session(url())) {
            MDTask task = session.newTask("viewed");
            session.newRun(task, session.newRule(task), 1_700_000_000_123L);
            session.newHistory(task, 1_700_000_000_123L, 4);
            assertEquals(1, session.number("SELECT count(*) FROM task_v WHERE state = 'idle'"));
            assertEquals(1, session.number("SELECT count(*) FROM task_exec_v WHERE task_name = 'viewed'"
                + " AND status = 'queued' AND next_start_utc = '2023-11-14 22:13:20.123'"));
            assertEquals(1, session.number("SELECT count(*) FROM task_history_v WHERE status = 'missed'"
                + " AND start_utc = '2023-11-14 22:13:20.123'"));
            assertEquals(0, session.number("SELECT count(*) FROM run_claim_v"));
        }
    }

    @Test
    void peopleReadInTheViewsWhatHangsOnATask() {
        try (Session session = new Session(url())) {
            MDTask task = session.newTask("viewed");
            MDTask next = session.newTask("next");
            session.newRule(task);
            MDSharedNamedSchedule schedule = session.newSchedule("nights");
            schedule.addScheduleEvent(session.context, session.newRule(), session.outcome);
            task.addSharedNamedSchedule(session.context, schedule, session.outcome);
            session.done();
            session.newAction(task, 1, next);
            Administration.setGroupMembers(session.context, task.getTaskID(), 0, new long[] {next.getTaskID()},
                new int[] {0}, session.outcome);
            Administration.setSuccessCodes(session.context, task.getTaskID(), 0, new int[] {4}, new String[] {"<"},
                session.outcome);
            MDNotificationAction told = new MDNotificationAction();
            task.addNotificationAction(session.context, told, session.outcome);
            Administration.setContacts(session.context, told.getNotificationActionID(),
                new String[] {"ann@example.org", "bob@example.org"}, null, session.outcome);
            session.done();
            Outbox.enqueue(session.context, 7, told.getNotificationActionID(), 1, "ann", "ann@example.org", "root",
                "subject", "body", 1_700_000_000_123L, session.outcome);
            session.done();
            MDTaskStatistic statistic = new MDTaskStatistic();
            statistic.setTaskID(task.getTaskID());
            statistic.setLastExecution(new Timestamp(1_700_000_000_123L));
            session.insert(statistic);
            for (String query : List.of(
                    "task_schedule_v WHERE task_name = 'viewed' AND shared_schedule_name IS NULL",
                    "task_schedule_v WHERE task_name = 'viewed' AND shared_schedule_name = 'nights'",
                    "task_group_member_v WHERE task_name = 'viewed' AND member_task_name = 'next'",
                    "follow_on_action_v WHERE parent_task_name = 'viewed' AND task_name = 'next' AND action = 'run'"
                        + " AND follow_on_condition = 'end'",
                    "notification_action_v WHERE parent_task_name = 'viewed' AND message_type = 'e-mail'"
                        + " AND contacts = 'ann@example.org, bob@example.org'",
                    "success_code_v WHERE task_name = 'viewed' AND condition = '<' AND code = 4",
                    "outbox_v WHERE kind = 'e-mail' AND next_try_utc = '2023-11-14 22:13:20.123'",
                    "task_statistic_v WHERE task_name = 'viewed' AND last_execution_utc = '2023-11-14 22:13:20.123'")) {
                assertEquals(1, session.number("SELECT count(*) FROM " + query), query);
            }
        }
    }

    @Test
    void listingAndPruningUseTheIndexes() {
        try (Session session = new Session(url())) {
            for (String query : List.of(
                    "SELECT * FROM task_exec ORDER BY next_start_date_time, task_exec_id",
                    "SELECT * FROM task_history ORDER BY start_time DESC, task_history_id DESC",
                    "SELECT * FROM task_history WHERE task_id = 1 AND suffix = 0 AND start_time < 5",
                    "SELECT * FROM task_history WHERE task_id = 1 ORDER BY start_time",
                    "SELECT * FROM task_snapshot WHERE task_id = 1 AND suffix = 0 AND digest = x'00'",
                    "SELECT * FROM task_result WHERE task_history_id = 1",
                    "SELECT * FROM task_exec WHERE task_id = 1 AND suffix = 0",
                    "SELECT * FROM follow_on_action WHERE parent_task_id = 1 AND parent_suffix = 0 ORDER BY position",
                    "SELECT * FROM notification_action WHERE parent_task_id = 1 AND parent_suffix = 0 ORDER BY position",
                    "SELECT * FROM follow_on_task WHERE task_id = 1 AND suffix = 0",
                    "SELECT * FROM task_group_member WHERE member_task_id = 1 AND member_suffix = 0",
                    "SELECT * FROM task_shared_schedule WHERE shared_named_schedule_id = 1",
                    "SELECT * FROM outbox WHERE next_try <= 5 ORDER BY next_try, outbox_id LIMIT 1")) {
                String plan = Operation.read(session.context, session.outcome, null, database ->
                    database.sql().list("EXPLAIN QUERY PLAN " + query, row -> row.getString("detail")).toString());
                assertTrue(plan.contains("USING INDEX"), () -> query + ": " + plan);
            }
        }
    }

    /** Every statement that the start and the end of a run take, as they are: none walks through what grows. */
    @Test
    void noStatementOfARunReadsAWholeTable() throws Exception {
        try (Session session = new Session(url())) {
            goThroughARun(session);
            assertEquals(List.of(), scans(session));
        }
        try (Session session = new Session(url())) {
            session.sql("DROP INDEX outbox_by_next_try");
            goThroughARun(session);
            assertNotEquals(List.of(), scans(session), "a missing index shows");
        }
    }

    private static List<String> scans(Session session) {
        List<String> scans = new ArrayList<>();
        Operation.act(session.context, session.outcome, database -> {
            for (String text : prepared(database.sql())) {
                if (text.startsWith("EXPLAIN") || text.startsWith("DROP")) {
                    continue;
                }
                for (String step : database.sql().list("EXPLAIN QUERY PLAN " + text, row -> row.getString("detail"))) {
                    if (step.matches("SCAN (task|permission|principal|membership|schedule|follow|notification|outbox"
                            + "|contact|run_claim|success|code|shared).*")) {
                        scans.add(step + ": " + text);
                    }
                }
            }
        });
        session.done();
        return scans;
    }

    private static Set<String> prepared(Sql sql) {
        try {
            Field field = Sql.class.getDeclaredField("prepared");
            field.setAccessible(true);
            return ((Map<?, ?>) field.get(sql)).keySet().stream().map(String.class::cast).collect(Collectors.toSet());
        } catch (ReflectiveOperationException renamed) {
            throw new AssertionError(renamed);
        }
    }

    private static void goThroughARun(Session session) {
        MDTask task = session.newTask("runs");
        MDTask next = session.newTask("next");
        MDTaskExec run = session.newRun(task, session.newRule(task), 1);
        MDFollowOnAction action = session.newAction(task, 1, next);
        MDNotificationAction tells = new MDNotificationAction();
        task.addNotificationAction(session.context, tells, session.outcome);
        Administration.setGroupMembers(session.context, task.getTaskID(), 0, new long[] {next.getTaskID()},
            new int[] {0}, session.outcome);
        Administration.setSuccessCodes(session.context, task.getTaskID(), 0, new int[] {0}, new String[] {"="},
            session.outcome);
        session.done();
        MDTaskHistory history = session.newHistory(task, 1, 1);
        run.setTaskHistoryID(history.getTaskHistoryID());
        run.setStatus(2);
        session.update(run);
        history.addTaskResult(session.context, new MDTaskResult(), session.outcome);
        session.update(session.history(history.getTaskHistoryID()));
        session.update(session.task(task.getTaskID()));
        MDTaskStatistic statistic = new MDTaskStatistic();
        statistic.setTaskID(task.getTaskID());
        session.insert(statistic);
        new MDTaskStatisticType().retrieve(session.context, task.getTaskID(), 0, session.outcome);
        session.done();
        Administration.listSteps(session.context, history.getTaskHistoryID(), session.outcome);
        task.retrieveScheduleEventList(session.context, session.outcome);
        task.retrieveSharedNamedScheduleList(session.context, session.outcome);
        task.retrieveTaskGroupMemberList(session.context, session.outcome);
        task.retrieveFollowOnActionList(session.context, session.outcome);
        action.retrieveTaskList(session.context, session.outcome);
        task.retrieveNotificationActionList(session.context, session.outcome);
        tells.retrieveContactNameList(session.context, session.outcome);
        tells.retrieveContactGroupNameList(session.context, session.outcome);
        task.retrieveSuccessCodeSetList(session.context, session.outcome).forEach(set ->
            ((MDSuccessCodeSet) set).retrieveCodeConditionList(session.context, session.outcome));
        session.done();
        Administration.recordFollowOn(session.context, history.getTaskHistoryID(), action.getFollowOnActionID(),
            next.getTaskID(), 0, -1, session.outcome);
        session.done();
        Outbox.enqueue(session.context, history.getTaskHistoryID(), tells.getNotificationActionID(), 1, "ann",
            "ann@here", null, "s", "b", 1, session.outcome);
        session.done();
        Outbox.nextTry(session.context, session.outcome);
        session.done();
        long message = Outbox.next(session.context, 1, session.outcome).getOutboxID();
        Outbox.sent(session.context, message, 1, session.outcome);
        session.done();
        session.delete(run);
    }

    @Test
    void historyOfManyRunsIsListedFromOneSessionWhileAnotherWrites() {
        try (Session writer = new Session(url() + "?mesk.durability=off"); Session reader = new Session(url())) {
            MDTask task = writer.newTask("busy");
            for (int i = 0; i < 50; i++) {
                MDTaskHistory history = writer.newHistory(task, i, 1);
                if (i % 10 == 9) {
                    writer.commit();
                }
                int listed = new MDTaskHistoryType().retrieveList(reader.context, reader.outcome).size();
                assertEquals((i + 1) / 10 * 10, listed);
                history.setRunningStatus(2);
                writer.update(history);
            }
            assertNotEquals(0, writer.key());
        }
    }
}

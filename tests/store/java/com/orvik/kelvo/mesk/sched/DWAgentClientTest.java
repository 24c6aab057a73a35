package com.orvik.kelvo.mesk.sched;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.orvik.kelvo.mesk.metadata.MDTask;
import java.nio.file.Files;
import java.nio.file.Path;
import java.sql.Connection;
import java.sql.DriverManager;
import java.sql.ResultSet;
import java.sql.SQLException;
import java.sql.Statement;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/** Steps between two SQLite files, and within one. */
final class DWAgentClientTest {
    private static final String ROWS = "INSERT INTO sale (id, what, price, raw) WITH RECURSIVE n (i) AS"
        + " (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %d)"
        + " SELECT i, 'item ' || i, i * 0.5, CASE WHEN i %% 10 = 0 THEN NULL ELSE x'00ff' END FROM n";

    @TempDir
    Path folder;

    private Path from;
    private Path to;
    private Connection source;
    private Connection target;
    private DWAgentClient client;
    private final DWAgentRtn outcome = new DWAgentRtn();
    private final List<Integer> pauses = new ArrayList<>();

    @BeforeEach
    void begin() throws SQLException {
        from = folder.resolve("from.db");
        to = folder.resolve("to.db");
        source = DriverManager.getConnection("jdbc:sqlite:" + from);
        target = DriverManager.getConnection("jdbc:sqlite:" + to);
        execute(source, "CREATE TABLE sale (id INTEGER, what TEXT, price REAL, raw BLOB)");
        execute(target, "CREATE TABLE sold (RAW BLOB, What TEXT, id INTEGER PRIMARY KEY,"
            + " price REAL CHECK (price < 1e9), note TEXT DEFAULT 'new')");
    }

    @AfterEach
    void end() throws SQLException {
        source.close();
        target.close();
    }

    private static void execute(Connection connection, String text) throws SQLException {
        try (Statement statement = connection.createStatement()) {
            statement.executeUpdate(text);
        }
    }

    private static long number(Connection connection, String query) throws SQLException {
        try (Statement statement = connection.createStatement(); ResultSet row = statement.executeQuery(query)) {
            assertTrue(row.next());
            return row.getLong(1);
        }
    }

    private int run(String options) {
        return run("jdbc:sqlite:" + from, "SELECT * FROM sale", "jdbc:sqlite:" + to, "sold", options);
    }

    private int run(String sourceURL, String query, String targetURL, String table, String options) {
        MDTask task = new MDTask();
        task.setTaskName("load sales");
        client = new DWAgentClient(null, task, sourceURL, query, targetURL, table, options);
        client.pauseBy(pauses::add);
        return run(client);
    }

    private int run(DWAgentClient step) {
        int jobRC = step.run(41, 7, outcome);
        assertEquals(jobRC, outcome.getJobRC());
        assertEquals(jobRC == 0 ? 1 : 2, outcome.getJobState());
        assertEquals(jobRC == 0 ? 7 : 0, outcome.getEditionNumber());
        if (jobRC == 0) {
            assertNull(step.getMessage());
        } else {
            assertEquals(0, outcome.getRowsMoved());
            assertEquals(0, outcome.getBytesMoved());
            assertFalse(step.getMessage().isBlank());
        }
        return jobRC;
    }

    private void failsWith(int code, String words, int jobRC) {
        assertEquals(code, jobRC, client.getMessage());
        assertTrue(client.getMessage().contains(words), client.getMessage());
    }

    // What is copied

    @Test
    void aHundredThousandRowsArriveAsTheyWere() throws SQLException {
        execute(source, ROWS.formatted(100_000));
        assertEquals(0, run("mode=append\n"));
        assertEquals(100_000, outcome.getRowsMoved());
        assertEquals(0, outcome.getRetryCount());
        assertEquals(100_000, number(target, "SELECT count(*) FROM sold WHERE note = 'new'"));
        execute(target, "ATTACH '" + from + "' AS origin");
        String differ = "SELECT id, typeof(id), what, typeof(what), price, typeof(price), raw, typeof(raw) FROM ";
        assertEquals(0, number(target, "SELECT count(*) FROM (" + differ + "origin.sale EXCEPT " + differ + "sold)"));
        assertEquals(0, number(target, "SELECT count(*) FROM (" + differ + "sold EXCEPT " + differ + "origin.sale)"));
    }

    @Test
    void nothingToCopyIsSuccess() throws SQLException {
        assertEquals(0, run(""));
        assertEquals(0, outcome.getRowsMoved());
        assertEquals(0, outcome.getBytesMoved());
        execute(target, "INSERT INTO sold (id) VALUES (1)");
        assertEquals(0, run("mode=replace"));
        assertEquals(0, number(target, "SELECT count(*) FROM sold"));
    }

    @Test
    void bytesAreTheSizesOfTheValues() throws SQLException {
        execute(source, "INSERT INTO sale VALUES (1, 'é😀', 0.5, x'000102'), (2, '', NULL, x''), (3, NULL, NULL, NULL)");
        assertEquals(0, run(""));
        assertEquals(3, outcome.getRowsMoved());
        assertEquals(8 + 6 + 8 + 3 + 8 + 8, outcome.getBytesMoved());
    }

    @Test
    void everyKindOfValueIsKept() throws SQLException {
        execute(source, "INSERT INTO sale VALUES (9223372036854775807, 'a' || char(10) || 'é😀', 1e-300, x'00ff00'),"
            + " (-1, '', -0.1, zeroblob(0))");
        assertEquals(0, run(""));
        try (Statement statement = target.createStatement();
            ResultSet row = statement.executeQuery("SELECT id, what, price, raw FROM sold ORDER BY id DESC")) {
            assertTrue(row.next());
            assertEquals(Long.MAX_VALUE, row.getLong(1));
            assertEquals("a\né😀", row.getString(2));
            assertEquals(1e-300, row.getDouble(3));
            assertArrayEquals(new byte[] {0, -1, 0}, row.getBytes(4));
            assertTrue(row.next());
            assertEquals("", row.getString(2));
            assertEquals(-0.1, row.getDouble(3));
            assertFalse(row.next());
        }
    }

    @Test
    void labelsNameColumnsWhateverTheirCaseAndOrder() throws SQLException {
        execute(source, ROWS.formatted(3));
        assertEquals(0, run("jdbc:sqlite:" + from, "SELECT price * 2 AS PRICE, id AS Id FROM sale;",
            "jdbc:sqlite:" + to, "sold", null));
        assertEquals(6, number(target, "SELECT sum(price) FROM sold WHERE id IN (1, 2, 3) AND what IS NULL"));
    }

    @Test
    void namesAreQuoted() throws SQLException {
        execute(target, "CREATE TABLE \"odd \"\"name\" (\"select\" INTEGER, \"a b\" TEXT)");
        assertEquals(0, run("jdbc:sqlite:" + from, "SELECT 1 AS \"select\", 'x' AS \"a b\"", "jdbc:sqlite:" + to,
            "odd \"name", null));
        assertEquals(1, number(target, "SELECT \"select\" FROM \"odd \"\"name\" WHERE \"a b\" = 'x'"));
        assertEquals(0, run("jdbc:sqlite:" + from, "SELECT 2 AS \"select\"", "jdbc:sqlite:" + to,
            "main.odd \"name", null));
        assertEquals(2, number(target, "SELECT count(*) FROM \"odd \"\"name\""));
    }

    @Test
    void everyBatchSizeCopiesAll() throws SQLException {
        execute(source, ROWS.formatted(25));
        for (int batch : new int[] {1, 7, 24, 25, 26, 100_000}) {
            assertEquals(0, run("mode=replace\nbatch=" + batch));
            assertEquals(25, outcome.getRowsMoved());
            assertEquals(25, number(target, "SELECT count(*) FROM sold"));
        }
    }

    @Test
    void replacingTakesTheOldRowsAway() throws SQLException {
        execute(target, "INSERT INTO sold (id, what) VALUES (1, 'old'), (1000, 'old')");
        execute(source, ROWS.formatted(5));
        assertEquals(0, run("mode=replace"));
        assertEquals(5, number(target, "SELECT count(*) FROM sold"));
        assertEquals(0, number(target, "SELECT count(*) FROM sold WHERE what = 'old'"));
    }

    @Test
    void appendingKeepsTheOldRows() throws SQLException {
        execute(target, "INSERT INTO sold (id, what) VALUES (1000, 'old')");
        execute(source, ROWS.formatted(5));
        assertEquals(0, run("mode = append"));
        assertEquals(6, number(target, "SELECT count(*) FROM sold"));
    }

    @Test
    void aStepWithinOneDatabaseReadsWhatWasThereBefore() throws SQLException {
        execute(target, ROWS.formatted(5).replace("sale", "sold"));
        String url = "jdbc:sqlite:" + to;
        String other = "jdbc:sqlite:" + folder + "/./to.db";
        assertEquals(0, run(url, "SELECT id + 100 AS id, what FROM sold -- all", url, "sold", "batch=1"));
        assertEquals(5, outcome.getRowsMoved());
        assertEquals(10, number(target, "SELECT count(*) FROM sold"));
        assertEquals(0, run(url, "SELECT id * 2 AS id, raw FROM sold WHERE id > 100;\n", other, "sold",
            "mode=replace"));
        assertEquals(5, outcome.getRowsMoved());
        assertEquals(5, number(target, "SELECT count(*) FROM sold WHERE id > 200"));
        failsWith(2, "sold_out", run(url, "SELECT * FROM sold_out", other, "sold", "mode=replace"));
        failsWith(3, "nowhere", run(url, "SELECT * FROM sold", other, "nowhere", "mode=replace"));
        assertEquals(5, number(target, "SELECT count(*) FROM sold"));
    }

    @Test
    void aStepThatFindsTheTargetLockedSucceedsWhenItIsFree() throws Exception {
        execute(source, ROWS.formatted(5));
        target.setAutoCommit(false);
        execute(target, "INSERT INTO sold (id) VALUES (1000)");
        client = new DWAgentClient(null, null, "jdbc:sqlite:" + from, "SELECT * FROM sale",
            "jdbc:sqlite:" + to + "?busy_timeout=1", "sold", "retries=1");
        client.pauseBy(seconds -> {
            assertTrue(client.getMessage().contains("locked"), client.getMessage());
            unlock();
        });
        assertEquals(0, run(client));
        assertEquals(1, outcome.getRetryCount());
        assertEquals(6, number(target, "SELECT count(*) FROM sold"));
    }

    private void unlock() {
        try {
            target.commit();
            target.setAutoCommit(true);
        } catch (SQLException failure) {
            throw new AssertionError(failure);
        }
    }

    // Failures

    @Test
    void aFailureInTheMiddleLeavesTheTargetAsItWas() throws SQLException {
        execute(target, "INSERT INTO sold (id, what) VALUES (1000, 'old')");
        execute(source, ROWS.formatted(999));
        execute(source, "INSERT INTO sale (id, price) VALUES (1001, 2e9)");
        execute(source, "INSERT INTO sale (id, price) VALUES (1002, 1)");
        for (String mode : new String[] {"append", "replace"}) {
            failsWith(3, "CHECK", run("batch=10\nmode=" + mode));
            assertEquals(0, outcome.getRetryCount());
            assertEquals(1, number(target, "SELECT count(*) FROM sold WHERE what = 'old'"));
            assertEquals(1, number(target, "SELECT count(*) FROM sold"));
        }
        execute(target, "INSERT INTO sold (id) VALUES (1)");
    }

    @Test
    void aSourceThatFailsInTheMiddleLeavesTheTargetAsItWas() throws SQLException {
        execute(target, "INSERT INTO sold (id, what) VALUES (1000, 'old')");
        execute(source, ROWS.formatted(50));
        failsWith(2, "source: ", run("jdbc:sqlite:" + from,
            "SELECT id, CASE WHEN id = 40 THEN json('{') ELSE '' END AS what FROM sale ORDER BY rowid",
            "jdbc:sqlite:" + to, "sold", "mode=replace\nbatch=1"));
        assertEquals(1, number(target, "SELECT count(*) FROM sold WHERE what = 'old'"));
        assertEquals(1, number(target, "SELECT count(*) FROM sold"));
    }

    @Test
    void theThirdTrySucceeds() throws SQLException {
        execute(source, ROWS.formatted(5));
        execute(target, "ALTER TABLE sold RENAME TO later");
        client = new DWAgentClient(null, null, "jdbc:sqlite:" + from, "SELECT * FROM sale", "jdbc:sqlite:" + to, "sold",
            "retries=5\nretryIntervalSeconds=60");
        client.pauseBy(seconds -> {
            pauses.add(seconds);
            if (pauses.size() == 2) {
                mend();
            }
        });
        assertEquals(0, run(client));
        assertEquals(2, outcome.getRetryCount());
        assertEquals(List.of(60, 60), pauses);
        assertEquals(5, outcome.getRowsMoved());
        assertEquals(5 * (8 + 6 + 8 + 2), outcome.getBytesMoved(), "what failed tries read does not count");
        assertEquals(5, number(target, "SELECT count(*) FROM sold"));
    }

    private void mend() {
        try {
            execute(target, "ALTER TABLE later RENAME TO sold");
        } catch (SQLException failure) {
            throw new AssertionError(failure);
        }
    }

    @Test
    void retriesEnd() {
        failsWith(3, "nowhere", run("jdbc:sqlite:" + from, "SELECT * FROM sale", "jdbc:sqlite:" + to, "nowhere",
            "retries=2\nretryIntervalSeconds=3"));
        assertEquals(2, outcome.getRetryCount());
        assertEquals(List.of(3, 3), pauses);
    }

    @Test
    void anInterruptedWaitEndsTheStep() {
        client = new DWAgentClient(null, null, "jdbc:sqlite:" + from, "SELECT * FROM sale", "jdbc:sqlite:" + to,
            "nowhere", "retries=2");
        client.pauseBy(seconds -> {
            throw new InterruptedException();
        });
        failsWith(3, "nowhere", run(client));
        assertEquals(0, outcome.getRetryCount());
        assertTrue(Thread.interrupted());
    }

    @Test
    void whatIsNotThereIsNamed() {
        String here = "jdbc:sqlite:" + from;
        String there = "jdbc:sqlite:" + to;
        failsWith(3, "nowhere", run(here, "SELECT * FROM sale", there, "nowhere", null));
        failsWith(2, "nowhere", run(here, "SELECT * FROM nowhere", there, "sold", null));
        failsWith(2, "SELEC", run(here, "SELEC 1", there, "sold", null));
        failsWith(3, "no column amount", run(here, "SELECT 1 AS amount", there, "sold", null));
        failsWith(2, "two columns ID", run(here, "SELECT 1 AS id, 2 AS ID", there, "sold", null));
        String missing = "jdbc:sqlite:" + folder.resolve("missing.db");
        failsWith(2, "source", run(missing, "SELECT 1 AS id", there, "sold", null));
        failsWith(3, "target", run(here, "SELECT 1 AS id", missing, "sold", null));
        assertFalse(Files.exists(folder.resolve("missing.db")), "no new file is made");
        failsWith(2, "driver", run("jdbc:nowhere:x", "SELECT 1 AS id", there, "sold", null));
        failsWith(3, "driver", run(here, "SELECT 1 AS id", "jdbc:nowhere:x", "sold", null));
        assertTrue(client.getMessage().startsWith("load sales, run 41: "), client.getMessage());
    }

    // Parameters

    @Test
    void wrongParametersAreNamedAndNotTriedAgain() throws SQLException {
        execute(source, ROWS.formatted(5));
        String[][] rows = {{"mode=merge", "mode"}, {"mode=Append", "mode"}, {"batch=0", "batch"},
            {"batch=100001", "batch"}, {"batch=many", "batch"}, {"retries=-1", "retries"},
            {"retryIntervalSeconds=1.5", "retryIntervalSeconds"}, {"colour=red", "colour"}, {"mode=\\u12", "syntax"},
            {"sourcePasswordFile=/nowhere/password", "/nowhere/password"}, {"targetPasswordFile=/", "password file"}};
        for (String[] row : rows) {
            failsWith(1, row[1], run("retries=3\n" + row[0]));
            assertEquals(0, outcome.getRetryCount());
        }
        String here = "jdbc:sqlite:" + from;
        String there = "jdbc:sqlite:" + to;
        failsWith(1, "source", run(null, "SELECT 1 AS id", there, "sold", null));
        failsWith(1, "source", run(from.toString(), "SELECT 1 AS id", there, "sold", null));
        failsWith(1, "query", run(here, null, there, "sold", null));
        failsWith(1, "query", run(here, " ", there, "sold", null));
        failsWith(1, "target", run(here, "SELECT 1 AS id", null, "sold", null));
        failsWith(1, "table", run(here, "SELECT 1 AS id", there, "", null));
        client = new DWAgentClient();
        failsWith(1, "source", run(client));
        assertTrue(pauses.isEmpty());
        assertEquals(0, number(target, "SELECT count(*) FROM sold"));
        assertEquals(1, new DWAgentClient().run(1, 1, null), "without an outcome to fill");
    }

    @Test
    void passwordsAreReadFromFilesAndNeverShown() throws Exception {
        Path file = folder.resolve("password");
        Files.writeString(file, "s3cret word\nsecond line\n");
        PasswordDriver driver = new PasswordDriver();
        DriverManager.registerDriver(driver);
        try {
            String url = "jdbc:password://ada:inURL@host/db?x=1&Password=in%20option&y=2";
            failsWith(2, "***", run(url, "SELECT 1 AS id", "jdbc:sqlite:" + to, "sold",
                "sourceUser=ada\nsourcePasswordFile=" + file));
            assertEquals("s3cret word", driver.given.getProperty("password"));
            assertEquals("ada", driver.given.getProperty("user"));
            assertTrue(client.getMessage().contains("host/db"), client.getMessage());
            assertFalse(client.getMessage().contains("\n"), client.getMessage());
            failsWith(3, "***", run("jdbc:sqlite:" + from, "SELECT 1 AS id", url, "sold",
                "targetUser=eve\ntargetPasswordFile=" + file));
            assertEquals("eve", driver.given.getProperty("user"));
            for (String secret : new String[] {"s3cret", "inURL", "in%20option", "in option"}) {
                assertFalse(client.getMessage().contains(secret), client.getMessage());
            }
            run("jdbc:password://ada:hid@den@host/db", "SELECT 1 AS id", "jdbc:sqlite:" + to, "sold", null);
            assertTrue(client.getMessage().contains("host/db"), client.getMessage());
            assertFalse(client.getMessage().contains("den"), client.getMessage());
            run("jdbc:password:db?secret=in&password=inURL", "SELECT 1 AS id", "jdbc:sqlite:" + to, "sold", null);
            assertFalse(client.getMessage().contains("URL"), client.getMessage());
            Files.writeString(file, "");
            run(url, "SELECT 1 AS id", "jdbc:sqlite:" + to, "sold", "sourcePasswordFile=" + file);
            assertEquals("", driver.given.getProperty("password"));
            run(url, "SELECT 1 AS id", "jdbc:sqlite:" + to, "sold", null);
            assertNull(driver.given.getProperty("password"));
        } finally {
            DriverManager.deregisterDriver(driver);
        }
    }
}

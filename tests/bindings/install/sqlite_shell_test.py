"""The stock sqlite3 shell on a membership database, with and without the library's extension
libtarnbeck_sqlite: without it every comparison on a text column is refused; with it the shell
compares, orders and checks in the library's own order, so that rows written by either side pass
the other's integrity check.

Environment: TARNBECK_CLI (the built CLI), TARNBECK_SQLITE_EXTENSION (the built extension),
SQLITE3 (the shell), TARNBECK_PRELOAD (the sanitizer runtime for the uninstrumented shell, if any).
"""

import os
import subprocess

import pytest

EXTENSION = os.environ["TARNBECK_SQLITE_EXTENSION"]


def shell(database, sql, load=True, by_name=False):
    """Runs the stock shell on `database` with `sql` on standard input: (exit code, stdout, stderr)."""
    env = dict(os.environ)
    command = [os.environ["SQLITE3"], "-batch", "-bail", str(database)]
    if load:
        if by_name:
            # As after an install: the extension found by name in the library path.
            env["LD_LIBRARY_PATH"] = os.path.dirname(EXTENSION)
            command += ["-cmd", ".load libtarnbeck_sqlite"]
        else:
            command += ["-cmd", ".load " + EXTENSION]
    if os.environ.get("TARNBECK_PRELOAD"):
        env["LD_PRELOAD"] = os.environ["TARNBECK_PRELOAD"]
        env["ASAN_OPTIONS"] = "detect_leaks=0"
    run = subprocess.run(command, input=sql, capture_output=True, text=True, env=env, timeout=60)
    return run.returncode, run.stdout, run.stderr


def cli(*args):
    run = subprocess.run([os.environ["TARNBECK_CLI"], *args], capture_output=True, text=True, timeout=120)
    return run.returncode, run.stdout, run.stderr


@pytest.fixture
def demo(tmp_path):
    path = tmp_path / "members.db"
    assert cli("db", "init", "--demo", str(path))[0] == 0
    return path


def test_without_the_extension_the_shell_refuses_text_comparisons(demo):
    code, out, err = shell(demo, "SELECT count(*) FROM individual WHERE surname = 'Smith';\n", load=False)
    assert (code, out) == (1, "")
    assert "no such collation sequence: TB_NOCASE" in err
    # What needs no comparison still reads.
    assert shell(demo, "SELECT count(*) > 0 FROM individual;\n", load=False)[:2] == (0, "1\n")


@pytest.mark.parametrize("by_name", [False, True], ids=["path", "name"])
def test_with_the_extension_the_demo_database_checks_and_compares(demo, by_name):
    code, out, err = shell(demo, "PRAGMA integrity_check;\n"
                                 "SELECT count(*) FROM individual WHERE upper(surname) = 'SMITH';\n"
                                 "SELECT count(*) FROM individual WHERE surname = 'SMITH  ';\n",
                           by_name=by_name)
    assert err == ""
    lines = out.splitlines()
    assert code == 0 and lines[0] == "ok" and lines[1] == lines[2]


# Case does not count; accents do, after the letters (the second key only orders the equal pair).
ORDERED = ["Eliot", "Émile", "émile", "Emma", "zoe", "ZOË", "Zola"]


def test_the_shell_orders_and_compares_as_the_library_does(demo):
    # Rows written by the shell, in an order of its own; compared and ordered with the library's fold.
    inserts = "".join("INSERT INTO individual (surname, forenames) VALUES ('%s', 'order');\n" % name
                      for name in ["Zola", "Emma", "zoe", "Émile", "Eliot", "ZOË", "émile"])
    code, out, err = shell(demo, inserts +
                           "SELECT surname FROM individual WHERE forenames = 'ORDER' ORDER BY surname, unicode(surname);\n"
                           "SELECT count(*) FROM individual WHERE surname = 'EMILE';\n"
                           "SELECT count(*) FROM individual WHERE surname = 'ÉMILE ';\n"
                           "SELECT count(*) FROM individual WHERE surname LIKE 'é%' AND forenames = 'order';\n"
                           "PRAGMA integrity_check;\n")
    assert err == "" and code == 0
    lines = out.splitlines()
    assert lines[:7] == ORDERED
    # Accents count (after the letters), case does not; LIKE folds case as the collation does.
    assert lines[7:] == ["0", "2", "2", "ok"]
    # The index the shell wrote is in the order the library reads: the library's own check passes.
    code, out, err = cli("db", "check", str(demo))
    assert code == 0, out + err


def test_functions_of_the_library_answer_in_the_shell(demo):
    code, out, err = shell(demo, "SELECT tb_add('a', 'b'), tb_add(1, '2'), tb_len('ab  '),"
                                 " tb_convert_varchar('2026-12-24', 106, NULL), tb_scope_identity() IS NULL;\n"
                                 "SELECT 'Ab' LIKE 'a[a-c]';\n"
                                 "SELECT tb_add(1, 'x');\n")
    assert out.splitlines() == ["ab|3|2|24 Dec 2026|1", "1"]
    assert code == 1
    assert "Conversion failed when converting the varchar value 'x' to data type int." in err

"""Fixtures of the Python module's tests: a fresh membership database made by `tarnbeck db init`."""

import os
import sqlite3
import subprocess

import pytest


def _nocase(a, b):
    """The order of the library's TB_NOCASE collation on the ASCII texts these tests read: letter case
    folded. The text columns declare it, so a reader without it refuses to compare them."""
    a, b = a.lower(), b.lower()
    return (a > b) - (a < b)


class Database:
    def __init__(self, path):
        self.path = str(path)
        self.connection_string = "Provider=SQLite;Data Source=" + self.path

    def rows(self, sql):
        with sqlite3.connect(self.path) as db:
            db.create_collation("TB_NOCASE", _nocase)
            return [tuple(row) for row in db.execute(sql)]


def _database(tmp_path, demo):
    path = tmp_path / "membership.db"
    command = [os.environ["TARNBECK_CLI"], "db", "init", str(path)] + (["--demo"] if demo else [])
    subprocess.run(command, check=True, capture_output=True)
    return Database(path)


@pytest.fixture
def database(tmp_path):
    return _database(tmp_path, demo=False)


@pytest.fixture
def demo_database(tmp_path):
    return _database(tmp_path, demo=True)

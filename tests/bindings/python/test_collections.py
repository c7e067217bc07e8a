"""Collections from Python: a report-store collection walked with `for`, through tarnbeck.items and
its Enumerator, indexed by its default member; what is no collection is refused clearly."""

import threading

import pytest

import tarnbeck


def loaded_report(database, ref=1):
    report = tarnbeck.create("tarnbeck.Report")
    report.LoadReport(ref, "demo", database.connection_string)
    return report


def test_a_report_walks_its_page_instances_and_each_its_parameters(demo_database):
    report = loaded_report(demo_database)
    walked = []
    for page in report:
        walked.append((page.ReportPageInstanceRef, page.PageName))
        for parameter in page.ParameterSet:
            walked.append((parameter.ParameterName, parameter.ParameterValue))
    assert walked == [
        (1, "Ashby Carrow members"),
        ("Town", "Ashby Carrow"), ("Joined since", "2018-01-01"), ("Include lapsed", "False"),
        ("Sort order", "Surname"),
        (2, "Kirkhallow's members"),
        ("Include lapsed", "False"), ("Sort order", "Surname"), ("Town", "Kirkhallow"),
        ("Joined since", "2015-01-01"),
    ]
    # The walk saw what the store holds.
    assert demo_database.rows(
        "SELECT report_page_instance_ref, page_name FROM report_page_instance WHERE report_ref = 1"
        " ORDER BY report_page_instance_ref") == [(1, "Ashby Carrow members"), (2, "Kirkhallow's members")]


def test_the_default_member_indexes_a_collection_by_position_and_key(demo_database):
    report = loaded_report(demo_database)
    assert report[2].PageName == "Kirkhallow's members"
    assert report[1].same_object(report.PageInstanceItem(1))
    parameters = report[1].ParameterSet
    assert parameters["1"].ParameterValue == "Ashby Carrow"
    assert [p.ParameterName for p in parameters] == [parameters[i].ParameterName for i in range(1, 5)]
    with pytest.raises(tarnbeck.Error) as raised:
        report[3]
    assert raised.value.number == 9
    with pytest.raises(tarnbeck.Error) as raised:
        parameters["99"]
    assert raised.value.number == 5


def test_a_collection_has_a_length_and_a_position_outside_it_is_an_index_error(demo_database):
    report = loaded_report(demo_database)
    parameters = report[1].ParameterSet
    assert (len(report), len(parameters)) == (2, 4)
    assert len(report) == len(list(report)) == report.PageInstanceCount
    for position in (0, 3, -1):
        with pytest.raises(IndexError) as raised:
            report[position]
        # Still the library's error 9, subscript out of range.
        assert type(raised.value) is tarnbeck.SubscriptError and raised.value.number == 9
    # A length follows what the store holds; an empty collection is false, as Python's are.
    report.CreateNewPageInstance(1, "Added", "demo", demo_database.connection_string)
    assert len(report) == 3 and report[3].PageName == "Added"
    assert demo_database.rows("SELECT COUNT(*) FROM report_page_instance WHERE report_ref = 1") == [(3,)]
    empty = tarnbeck.create("tarnbeck.Report")
    assert len(empty) == 0 and not empty and list(empty) == []
    with pytest.raises(TypeError):
        len(tarnbeck.create("tarnbeck.address"))


def test_an_enumerator_is_a_python_iterator_that_stays_done_and_keeps_its_items(demo_database):
    report = loaded_report(demo_database)
    pages = report.NewEnum
    assert type(pages) is tarnbeck.Enumerator
    assert iter(pages) is pages and tarnbeck.items(pages) is pages and tarnbeck.items(report) is not pages
    first = next(pages)
    del report  # the enumerator holds its items, not the collection's handle
    assert [p.PageName for p in pages] == ["Kirkhallow's members"]
    assert list(pages) == [] and next(pages, None) is None
    assert first.PageName == "Ashby Carrow members"
    # Each walk of the collection is a new enumerator from the start.
    report = loaded_report(demo_database)
    assert [p.ReportPageInstanceRef for p in report] == [p.ReportPageInstanceRef for p in report] == [1, 2]
    assert [p.ParameterName for p in tarnbeck.items(report[1].ParameterSet)][:1] == ["Town"]


def test_an_enumerator_walks_the_items_as_they_were_when_it_was_made(demo_database):
    report = loaded_report(demo_database)
    pages = tarnbeck.items(report)
    report.CreateNewPageInstance(1, "Added", "demo", demo_database.connection_string)
    assert [p.PageName for p in pages] == ["Ashby Carrow members", "Kirkhallow's members"]
    assert [p.PageName for p in report] == ["Ashby Carrow members", "Kirkhallow's members", "Added"]
    assert demo_database.rows("SELECT COUNT(*) FROM report_page_instance WHERE report_ref = 1") == [(3,)]


def test_what_is_no_collection_is_refused():
    a = tarnbeck.create("tarnbeck.address")
    with pytest.raises(TypeError):
        iter(a)
    with pytest.raises(tarnbeck.MemberError) as raised:
        tarnbeck.items(a)
    assert raised.value.number == 438
    with pytest.raises(TypeError):
        tarnbeck.items([1, 2])
    # A class indexed by its default member without NewEnum would not fall back to the sequence
    # protocol; the report classes have both.
    assert tarnbeck.Report.__iter__ is not None
    with pytest.raises(tarnbeck.Error) as raised:
        tarnbeck.call(tarnbeck.create("tarnbeck.Report").NewEnum, "Next")
    assert raised.value.number == 438


def test_an_enumerator_belongs_to_its_thread(demo_database):
    report = loaded_report(demo_database)
    pages = report.NewEnum
    raised = []

    def walk():
        try:
            next(pages)
        except tarnbeck.Error as error:
            raised.append(error.number)

    worker = threading.Thread(target=walk)
    worker.start()
    worker.join()
    assert raised == [tarnbeck.WRONG_THREAD]
    # The refused call moved nothing.
    assert [p.ReportPageInstanceRef for p in pages] == [1, 2]

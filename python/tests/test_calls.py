"""Calls by name: properties against methods, optional and keyword
arguments, and the errors a call raises."""

import pytest

import trevanqo
from codes import (
    CO_E_CLASSSTRING,
    DISP_E_BADPARAMCOUNT,
    DISP_E_PARAMNOTOPTIONAL,
    OBJECT_DOESNT_SUPPORT,
    signed,
)


@pytest.mark.parametrize(
    "args, kwargs, expected",
    [
        ((1,), {}, "1 20 300"),
        ((1, 2), {}, "1 2 300"),
        ((1, 2, 3), {}, "1 2 3"),
        ((1,), {"c": 3}, "1 20 3"),   # a skipped optional argument takes its default
        ((), {"a": 1, "B": 2}, "1 2 300"),  # parameter names match in any case
    ],
)
def test_optional_and_keyword_arguments(probe, args, kwargs, expected):
    assert probe.Add(*args, **kwargs) == expected


@pytest.mark.parametrize(
    "args, kwargs, hresult",
    [
        ((), {}, DISP_E_BADPARAMCOUNT),
        ((1, 2, 3, 4), {}, DISP_E_BADPARAMCOUNT),
        ((), {"b": 2}, DISP_E_PARAMNOTOPTIONAL),
    ],
)
def test_wrong_arguments_are_refused(probe, args, kwargs, hresult):
    with pytest.raises(trevanqo.AutomationError) as caught:
        probe.Add(*args, **kwargs)
    assert caught.value.hresult == hresult


def test_unknown_keyword_is_a_type_error(probe):
    with pytest.raises(TypeError, match="'d'"):
        probe.Add(1, d=2)


def test_property_is_a_value_and_method_a_callable(probe):
    assert probe.Count == 0
    assert isinstance(probe.Add, trevanqo.Method)
    add = probe.Add
    del probe  # the method keeps its object
    assert add(5) == "5 20 300"


def test_object_without_type_information(test_server):
    untyped = trevanqo.CreateObject("TrevanqoTest.Untyped")
    untyped.Value = "kept"
    assert untyped.value == "kept"
    assert isinstance(untyped.Twice, trevanqo.Method)
    assert untyped.Twice(4) == 8.0
    with pytest.raises(trevanqo.AutomationError) as caught:
        untyped.Twice(1, 2)
    assert caught.value.hresult == DISP_E_BADPARAMCOUNT


def test_error_attributes(probe):
    with pytest.raises(trevanqo.AutomationError) as caught:
        probe.Fail(signed(0x80040201), "GPS_Reading Object", "An Invalid Metric Type was specified")
    error = caught.value
    assert isinstance(error, Exception)
    assert (error.hresult, error.source, error.description) == (
        -2147220991, "GPS_Reading Object", "An Invalid Metric Type was specified")
    assert "0x80040201" in str(error)


def test_missing_member_is_an_attribute_error(probe):
    with pytest.raises(trevanqo.MemberNotFoundError) as caught:
        probe.No_Such_Member
    assert caught.value.hresult == OBJECT_DOESNT_SUPPORT
    assert isinstance(caught.value, trevanqo.AutomationError)
    assert isinstance(caught.value, AttributeError)
    assert not hasattr(probe, "No_Such_Member")
    assert getattr(probe, "No_Such_Member", "default") == "default"
    with pytest.raises(trevanqo.MemberNotFoundError):
        probe.No_Such_Member = 1


def test_unknown_progid(test_server):
    with pytest.raises(trevanqo.AutomationError) as caught:
        trevanqo.CreateObject("TrevanqoTest.Nothing_Here")
    assert caught.value.hresult == CO_E_CLASSSTRING
    description = caught.value.description
    assert description.startswith("Invalid class string: TrevanqoTest.Nothing_Here is not registered")
    assert description.endswith("; run `trevanqo register`")


def test_names_of_members(probe):
    assert {"Flag", "Add", "Raise_NewReading"} <= set(dir(probe))
    assert "IProbe" in repr(probe)

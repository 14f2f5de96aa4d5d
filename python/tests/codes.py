"""Result codes the tests expect, signed as AutomationError.hresult gives them."""


def signed(code):
    return code - (1 << 32) if code >= 1 << 31 else code


OVERFLOW = signed(0x800A0006)
OBJECT_DOESNT_SUPPORT = signed(0x800A01B6)
INVALID_METRIC = signed(0x80040201)
DISP_E_TYPEMISMATCH = signed(0x80020005)
DISP_E_EXCEPTION = signed(0x80020009)
DISP_E_OVERFLOW = signed(0x8002000A)
DISP_E_BADPARAMCOUNT = signed(0x8002000E)
DISP_E_PARAMNOTOPTIONAL = signed(0x8002000F)
E_NOINTERFACE = signed(0x80004002)
CO_E_CLASSSTRING = signed(0x800401F3)

"""Prints the receiver's events as JSON lines, on asyncio, beside a task of
the program's own.

    TREVANQO_PORT_1=/dev/ttyUSB0 python3 events_async.py
"""

import asyncio
import json

import trevanqo


async def follow(gps: trevanqo.GPS) -> None:
    async for event in gps.events():
        if isinstance(event, trevanqo.NewReading):
            print(event.Position.to_json(), flush=True)
        else:
            print(json.dumps({"event": event.name}), flush=True)


async def main() -> None:
    gps = trevanqo.GPS()
    gps.CommPort = 1
    gps.Enable()
    try:
        await follow(gps)
    finally:
        gps.Disable()


try:
    asyncio.run(main())
except KeyboardInterrupt:
    pass

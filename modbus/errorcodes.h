#pragma once

#include "modbus/modbustypes.h"

#include <QString>

// The component's log line for each OnError code (codes in modbustypes.h).
// Empty for a code the component never raises.
QString ModbusErrorText(int code);
// Log line of a socket error; code 15 follows it on the next tick.
QString SocketErrorText(int socketError);

// Text of a request state, logged as "Status: " + text on every change;
// empty for states without one.
QString GetStateStr(TMachineStates state);

'''A stand-in for GeoClue2 on the bus dbusmock is told to use.

Parameters: latitude and longitude (floats) of the position it hands out;
deny (bool) makes Start refuse the client as GeoClue does for an app the user
has not allowed.
'''
import dbus

BUS_NAME = 'org.freedesktop.GeoClue2'
MAIN_OBJ = '/org/freedesktop/GeoClue2/Manager'
MAIN_IFACE = 'org.freedesktop.GeoClue2.Manager'
SYSTEM_BUS = True

CLIENT_IFACE = 'org.freedesktop.GeoClue2.Client'
LOCATION_IFACE = 'org.freedesktop.GeoClue2.Location'
CLIENT = '/org/freedesktop/GeoClue2/Client/1'
LOCATION = '/org/freedesktop/GeoClue2/Client/1/Location/1'


def load(mock, parameters):
    mock.AddMethod(MAIN_IFACE, 'GetClient', '', 'o', f'ret = dbus.ObjectPath("{CLIENT}")')
    mock.AddObject(LOCATION, LOCATION_IFACE, {
        'Latitude': dbus.Double(parameters.get('latitude', 0.0)),
        'Longitude': dbus.Double(parameters.get('longitude', 0.0)),
        'Accuracy': dbus.Double(5000.0),
        'Description': dbus.String('stand-in'),
    }, [])
    if parameters.get('deny', False):
        start = ('raise dbus.exceptions.DBusException("Geolocation disabled for UID", '
                 'name="org.freedesktop.DBus.Error.AccessDenied")')
    else:
        start = ('self.Set("%s", "Location", dbus.ObjectPath("%s"))\n'
                 'self.EmitSignal("", "LocationUpdated", "oo", '
                 '[dbus.ObjectPath("/"), dbus.ObjectPath("%s")])') % (CLIENT_IFACE, LOCATION, LOCATION)
    mock.AddObject(CLIENT, CLIENT_IFACE, {
        'DesktopId': dbus.String(''),
        'RequestedAccuracyLevel': dbus.UInt32(0),
        'DistanceThreshold': dbus.UInt32(0),
        'Location': dbus.ObjectPath('/'),
        'Active': dbus.Boolean(False),
    }, [
        ('Start', '', '', start),
        ('Stop', '', '', ''),
    ])

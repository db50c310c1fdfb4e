// What the app loads after its first page: the channel-sync scheduler (with the engine, the
// iCal fetch and parser behind it) and the iCal debug console.
export { SyncScheduler } from './sync-scheduler';
export { ICalDebugConsole } from './ICalDebugConsole';

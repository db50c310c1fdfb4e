// The channel sync and its debug console arrive after the first page: the scheduler is made
// when the frame first starts it (once the open project's first page has settled) or a
// restore sets its interval, and the console's code when it is first opened.
import { useEffect, useState, type ComponentType } from 'react';
import { loadChannelSync, onAnyPassEnd } from './channels';
import type { SyncSchedulerPort } from './shell';

type ChannelsModule = Awaited<ReturnType<typeof loadChannelSync>>;
type Scheduler = InstanceType<ChannelsModule['SyncScheduler']>;
type ConsoleProps = { isOpen: boolean; onClose: () => void };

let channels: Promise<ChannelsModule> | null = null;
/** The channel sync's code, loaded once. */
export function loadChannels(): Promise<ChannelsModule> {
  channels ??= loadChannelSync();
  return channels;
}

/** Stands in for the channel-sync scheduler until its code has loaded; calls keep their order. */
export class LaterSyncScheduler implements SyncSchedulerPort {
  private scheduler: Scheduler | null = null;
  private made: Promise<Scheduler> | null = null;
  private running = false;

  constructor(private readonly load: () => Promise<ChannelsModule> = loadChannels) {}

  start(): void {
    this.running = true;
    this.use((s) => {
      if (this.running) s.start();
    });
  }

  stop(): void {
    this.running = false;
    // none made yet: nothing runs
    this.scheduler?.stop();
  }

  setInterval(interval: 'MANUAL'): void {
    this.use((s) => s.setInterval(interval));
  }

  /** Every pass, also one of a scheduler a page made before the frame's start. */
  onPassEnd(listener: () => void): () => void {
    return onAnyPassEnd(listener);
  }

  private use(act: (scheduler: Scheduler) => void): void {
    if (this.scheduler) return act(this.scheduler);
    this.made ??= this.load().then(({ SyncScheduler }) => {
      const scheduler = SyncScheduler.getInstance();
      // made running (it starts itself when online): only the frame's start keeps it so
      if (!this.running) scheduler.stop();
      this.scheduler = scheduler;
      return scheduler;
    });
    this.made.then(act, (err: unknown) => console.error('Channel sync unavailable:', err));
  }
}

/** The iCal debug console, its code fetched the first time it opens. */
export function LaterICalDebugConsole(props: ConsoleProps) {
  const [Console, setConsole] = useState<ComponentType<ConsoleProps> | null>(null);
  useEffect(() => {
    if (!props.isOpen || Console) return;
    let live = true;
    void loadChannels().then(
      ({ ICalDebugConsole }) => live && setConsole(() => ICalDebugConsole),
      (err: unknown) => console.error('iCal console unavailable:', err),
    );
    return () => {
      live = false;
    };
  }, [props.isOpen, Console]);
  return Console ? <Console {...props} /> : null;
}

// Housekeeping records, as their tables hold them. None carries a project id.

export type CleaningTaskStatus = 'PENDING' | 'IN_PROGRESS' | 'DONE';

export interface CleaningTemplate {
  id: string;
  property_id: string | null;
  title: string | null;
  /** JSON array of the checklist's item texts, in display order. */
  items_json: string | null;
  created_at: number | null;
}

export interface CleaningTask {
  id: string;
  apartment_id: string;
  booking_id?: string | null;
  /** "YYYY-MM-DD": the departure day. */
  due_date: string;
  status: CleaningTaskStatus | string;
  assigned_to?: string | null;
  notes?: string | null;
  /** JSON object from item text to ticked. */
  checklist_state_json?: string | null;
  completed_at?: number | null;
  signature_name?: string | null;
  created_at: number;
  updated_at: number;
}

export interface CleaningTaskPhoto {
  id: string;
  task_id: string;
  media_id: string;
  created_at: number;
}

export type IssuePriority = 'LOW' | 'MEDIUM' | 'HIGH' | 'CRITICAL';
export type IssueStatus = 'OPEN' | 'IN_PROGRESS' | 'RESOLVED';

export interface MaintenanceIssue {
  id: string;
  apartment_id: string;
  title: string;
  description?: string | null;
  priority: IssuePriority | string;
  status: IssueStatus | string;
  created_at: number;
  /** "Administrador" from the maintenance page, "Limpieza" from a checklist. */
  created_by?: string | null;
  assigned_to?: string | null;
  /** Stamped the first time the issue is saved resolved, kept afterwards. */
  resolved_at?: number | null;
  resolution_notes?: string | null;
  signature_name?: string | null;
  /** Stored text, carried through every save as it is. */
  photos_json?: string | null;
  /** In memory only (the table has no such column). */
  updated_at?: number;
}

export interface MaintenancePhoto {
  id: string;
  issue_id: string;
  media_id: string;
  created_at: number;
}

/** The urgent mark of a task whose apartment has guests arriving on the day of cleaning. */
export const URGENT_NOTE = 'URGENTE: Entrada hoy mismo';

export const DEFAULT_CHECKLIST: readonly string[] = [
  'Limpieza general',
  'Reponer amenities',
  'Revisar desperfectos',
];

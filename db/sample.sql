-- The sample hotel: three floors of six extensions each, in the states a
-- front desk meets every day, and the four call grades.
--
-- Plain INSERT statements, one per line, that every engine accepts: names in
-- brackets as the record classes write them (the layer adapts them to the
-- connected engine), timestamps as 'YYYY-MM-DD HH:MM:SS', no backslashes.
-- No operator is created here: `phonedb passwd` sets operators' pass words.

-- Call grades. Listed by description, they come out in grade order.
INSERT INTO [dbo].[phoneGrade] ([phoneGrade], [Description]) VALUES (1, '1 - 内线');
INSERT INTO [dbo].[phoneGrade] ([phoneGrade], [Description]) VALUES (2, '2 - 市话');
INSERT INTO [dbo].[phoneGrade] ([phoneGrade], [Description]) VALUES (3, '3 - 国内长途');
INSERT INTO [dbo].[phoneGrade] ([phoneGrade], [Description]) VALUES (4, '4 - 国际长途');

-- Extensions. Status codes: OOO VCI VCP VDI VDP OCI OCP ODI ODP A.
-- 8101: checked in, grade 2, no wakeup call: the everyday case
INSERT INTO [dbo].[phoneRoom] ([Maincode], [Room], [CheckStatus], [GradeStatus], [KeyStatus], [Keyword], [DNDStatus], [MWStatus], [WakeupStatus], [WakeupTime], [RoomStatus], [InRoom], [DateTime]) VALUES ('8101', '101', 1, 2, 0, NULL, 0, 0, 0, NULL, 'OCI', 1, '2024-05-06 14:30:00');
-- 8102: room phone password and a wakeup call
INSERT INTO [dbo].[phoneRoom] ([Maincode], [Room], [CheckStatus], [GradeStatus], [KeyStatus], [Keyword], [DNDStatus], [MWStatus], [WakeupStatus], [WakeupTime], [RoomStatus], [InRoom], [DateTime]) VALUES ('8102', '102', 1, 3, 1, '2468', 0, 0, 1, '2024-05-07 06:30:00', 'OCP', 1, '2024-05-06 15:02:11');
-- 8103: checked out, clean and inspected
INSERT INTO [dbo].[phoneRoom] ([Maincode], [Room], [CheckStatus], [GradeStatus], [KeyStatus], [Keyword], [DNDStatus], [MWStatus], [WakeupStatus], [WakeupTime], [RoomStatus], [InRoom], [DateTime]) VALUES ('8103', '103', 0, 1, 0, NULL, 0, 0, 0, NULL, 'VCI', 0, '2024-05-05 11:45:00');
-- 8104: do not disturb and message lamp on
INSERT INTO [dbo].[phoneRoom] ([Maincode], [Room], [CheckStatus], [GradeStatus], [KeyStatus], [Keyword], [DNDStatus], [MWStatus], [WakeupStatus], [WakeupTime], [RoomStatus], [InRoom], [DateTime]) VALUES ('8104', '104', 1, 4, 0, NULL, 1, 1, 0, NULL, 'ODP', 0, '2024-05-06 09:12:40');
-- 8105: an old wakeup time that is no longer active
INSERT INTO [dbo].[phoneRoom] ([Maincode], [Room], [CheckStatus], [GradeStatus], [KeyStatus], [Keyword], [DNDStatus], [MWStatus], [WakeupStatus], [WakeupTime], [RoomStatus], [InRoom], [DateTime]) VALUES ('8105', '105', 0, 1, 0, NULL, 0, 0, 0, '2024-05-04 07:00:00', 'VDI', 0, '2024-05-05 12:00:00');
-- 8106: status code written in lower case
INSERT INTO [dbo].[phoneRoom] ([Maincode], [Room], [CheckStatus], [GradeStatus], [KeyStatus], [Keyword], [DNDStatus], [MWStatus], [WakeupStatus], [WakeupTime], [RoomStatus], [InRoom], [DateTime]) VALUES ('8106', '106', 1, 2, 0, NULL, 0, 1, 1, '2024-05-07 07:15:00', 'oci', 1, '2024-05-06 20:41:05');

-- 8201: room phone password, do not disturb
INSERT INTO [dbo].[phoneRoom] ([Maincode], [Room], [CheckStatus], [GradeStatus], [KeyStatus], [Keyword], [DNDStatus], [MWStatus], [WakeupStatus], [WakeupTime], [RoomStatus], [InRoom], [DateTime]) VALUES ('8201', '201', 1, 2, 1, '1357', 1, 0, 0, NULL, 'ODI', 1, '2024-05-06 10:20:00');
INSERT INTO [dbo].[phoneRoom] ([Maincode], [Room], [CheckStatus], [GradeStatus], [KeyStatus], [Keyword], [DNDStatus], [MWStatus], [WakeupStatus], [WakeupTime], [RoomStatus], [InRoom], [DateTime]) VALUES ('8202', '202', 0, 1, 0, NULL, 0, 0, 0, NULL, 'VCP', 0, '2024-05-03 16:00:00');
-- 8203: an early wakeup call
INSERT INTO [dbo].[phoneRoom] ([Maincode], [Room], [CheckStatus], [GradeStatus], [KeyStatus], [Keyword], [DNDStatus], [MWStatus], [WakeupStatus], [WakeupTime], [RoomStatus], [InRoom], [DateTime]) VALUES ('8203', '203', 1, 3, 0, NULL, 0, 0, 1, '2024-05-07 05:45:00', 'OCI', 1, '2024-05-06 22:10:30');
-- 8204: out of order
INSERT INTO [dbo].[phoneRoom] ([Maincode], [Room], [CheckStatus], [GradeStatus], [KeyStatus], [Keyword], [DNDStatus], [MWStatus], [WakeupStatus], [WakeupTime], [RoomStatus], [InRoom], [DateTime]) VALUES ('8204', '204', 0, 1, 0, NULL, 0, 0, 0, NULL, 'OOO', 0, '2024-04-28 08:00:00');
INSERT INTO [dbo].[phoneRoom] ([Maincode], [Room], [CheckStatus], [GradeStatus], [KeyStatus], [Keyword], [DNDStatus], [MWStatus], [WakeupStatus], [WakeupTime], [RoomStatus], [InRoom], [DateTime]) VALUES ('8205', '205', 1, 4, 0, NULL, 0, 1, 0, NULL, 'OCP', 0, '2024-05-06 13:05:00');
INSERT INTO [dbo].[phoneRoom] ([Maincode], [Room], [CheckStatus], [GradeStatus], [KeyStatus], [Keyword], [DNDStatus], [MWStatus], [WakeupStatus], [WakeupTime], [RoomStatus], [InRoom], [DateTime]) VALUES ('8206', '206', 0, 1, 0, NULL, 0, 0, 0, NULL, 'VDP', 0, '2024-05-05 10:30:00');

INSERT INTO [dbo].[phoneRoom] ([Maincode], [Room], [CheckStatus], [GradeStatus], [KeyStatus], [Keyword], [DNDStatus], [MWStatus], [WakeupStatus], [WakeupTime], [RoomStatus], [InRoom], [DateTime]) VALUES ('8301', '301', 1, 2, 0, NULL, 0, 0, 0, NULL, 'OCI', 1, '2024-05-06 18:00:00');
-- 8302: every lamp and flag at once
INSERT INTO [dbo].[phoneRoom] ([Maincode], [Room], [CheckStatus], [GradeStatus], [KeyStatus], [Keyword], [DNDStatus], [MWStatus], [WakeupStatus], [WakeupTime], [RoomStatus], [InRoom], [DateTime]) VALUES ('8302', '302', 1, 1, 1, '8023', 1, 1, 1, '2024-05-07 08:00:00', 'ODI', 1, '2024-05-06 23:59:59');
-- 8303: status A
INSERT INTO [dbo].[phoneRoom] ([Maincode], [Room], [CheckStatus], [GradeStatus], [KeyStatus], [Keyword], [DNDStatus], [MWStatus], [WakeupStatus], [WakeupTime], [RoomStatus], [InRoom], [DateTime]) VALUES ('8303', '303', 0, 1, 0, NULL, 0, 0, 0, NULL, 'A', 0, '2024-05-06 12:00:00');
INSERT INTO [dbo].[phoneRoom] ([Maincode], [Room], [CheckStatus], [GradeStatus], [KeyStatus], [Keyword], [DNDStatus], [MWStatus], [WakeupStatus], [WakeupTime], [RoomStatus], [InRoom], [DateTime]) VALUES ('8304', '304', 1, 3, 0, NULL, 0, 0, 0, NULL, 'OCP', 1, '2024-05-06 17:25:00');
INSERT INTO [dbo].[phoneRoom] ([Maincode], [Room], [CheckStatus], [GradeStatus], [KeyStatus], [Keyword], [DNDStatus], [MWStatus], [WakeupStatus], [WakeupTime], [RoomStatus], [InRoom], [DateTime]) VALUES ('8305', '305', 0, 2, 0, NULL, 0, 0, 0, NULL, 'VCI', 0, '2024-05-06 11:00:00');
-- 8306: two rows for one extension (a suite with two lines)
INSERT INTO [dbo].[phoneRoom] ([Maincode], [Room], [CheckStatus], [GradeStatus], [KeyStatus], [Keyword], [DNDStatus], [MWStatus], [WakeupStatus], [WakeupTime], [RoomStatus], [InRoom], [DateTime]) VALUES ('8306', '306', 1, 2, 0, NULL, 0, 0, 0, NULL, 'OCI', 1, '2024-05-06 19:30:00');
INSERT INTO [dbo].[phoneRoom] ([Maincode], [Room], [CheckStatus], [GradeStatus], [KeyStatus], [Keyword], [DNDStatus], [MWStatus], [WakeupStatus], [WakeupTime], [RoomStatus], [InRoom], [DateTime]) VALUES ('8306', '306A', 1, 3, 0, NULL, 1, 0, 1, '2024-05-07 09:00:00', 'OCP', 1, '2024-05-06 19:31:00');

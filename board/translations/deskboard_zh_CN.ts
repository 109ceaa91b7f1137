<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>board::CAckDialog</name>
    <message>
        <source>Acknowledge alert</source>
        <translation>确认告警</translation>
    </message>
    <message>
        <source>Operator:</source>
        <translation>操作员：</translation>
    </message>
    <message>
        <source>Pass word:</source>
        <translation>口令：</translation>
    </message>
    <message>
        <source>Acknowledge</source>
        <translation>确认</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Operator or pass word not correct; nothing was recorded.</source>
        <translation>操作员或口令不正确，未记录任何确认！</translation>
    </message>
    <message>
        <source>The database could not record it: %1</source>
        <translation>数据库无法记录：%1</translation>
    </message>
</context>
<context>
    <name>board::CBoardWindow</name>
    <message>
        <source>Desk board</source>
        <translation>前台看板</translation>
    </message>
    <message>
        <source>Raised</source>
        <translation>发生时间</translation>
    </message>
    <message>
        <source>Alert</source>
        <translation>告警</translation>
    </message>
    <message>
        <source>Extension</source>
        <translation>分机</translation>
    </message>
    <message>
        <source>What happened</source>
        <translation>内容</translation>
    </message>
    <message>
        <source>Acknowledged by</source>
        <translation>确认人</translation>
    </message>
    <message>
        <source>At</source>
        <translation>确认时间</translation>
    </message>
    <message>
        <source>Acknowledge...</source>
        <translation>确认…</translation>
    </message>
    <message>
        <source>Room</source>
        <translation>房间</translation>
    </message>
    <message>
        <source>Wakeup time</source>
        <translation>叫醒时间</translation>
    </message>
    <message>
        <source>State</source>
        <translation>状态</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>时间</translation>
    </message>
    <message>
        <source>Command</source>
        <translation>命令</translation>
    </message>
    <message>
        <source>New value</source>
        <translation>新值</translation>
    </message>
    <message>
        <source>Operator</source>
        <translation>操作员</translation>
    </message>
    <message>
        <source>Reason</source>
        <translation>原因</translation>
    </message>
    <message>
        <source>Today&apos;s wakeups</source>
        <translation>今日叫醒</translation>
    </message>
    <message>
        <source>Last commands</source>
        <translation>最近命令</translation>
    </message>
    <message>
        <source>Alerts</source>
        <translation>告警</translation>
    </message>
    <message>
        <source>queued</source>
        <translation>排队中</translation>
    </message>
    <message>
        <source>sent</source>
        <translation>已发送</translation>
    </message>
    <message>
        <source>retrying</source>
        <translation>重试中</translation>
    </message>
    <message>
        <source>answered</source>
        <translation>已应答</translation>
    </message>
    <message>
        <source>not answered</source>
        <translation>无人应答</translation>
    </message>
    <message>
        <source>busy</source>
        <translation>占线</translation>
    </message>
    <message>
        <source>refused</source>
        <translation>被拒绝</translation>
    </message>
    <message>
        <source>overdue</source>
        <translation>已超时</translation>
    </message>
    <message>
        <source>wakeup not answered</source>
        <translation>叫醒无人应答</translation>
    </message>
    <message>
        <source>wakeup: line busy</source>
        <translation>叫醒：占线</translation>
    </message>
    <message>
        <source>wakeup overdue</source>
        <translation>叫醒超时</translation>
    </message>
    <message>
        <source>command failed</source>
        <translation>命令失败</translation>
    </message>
    <message>
        <source>link down</source>
        <translation>链路中断</translation>
    </message>
    <message>
        <source>link back</source>
        <translation>链路恢复</translation>
    </message>
    <message>
        <source>check-in</source>
        <translation>入住状态</translation>
    </message>
    <message>
        <source>call grade</source>
        <translation>话机等级</translation>
    </message>
    <message>
        <source>do not disturb</source>
        <translation>免打扰</translation>
    </message>
    <message>
        <source>message lamp</source>
        <translation>留言灯</translation>
    </message>
    <message>
        <source>wakeup</source>
        <translation>叫醒</translation>
    </message>
    <message>
        <source>room phone password</source>
        <translation>话机密码</translation>
    </message>
    <message>
        <source>room move</source>
        <translation>换房</translation>
    </message>
    <message>
        <source>information</source>
        <translation>信息</translation>
    </message>
    <message>
        <source>room status</source>
        <translation>房态</translation>
    </message>
    <message>
        <source>command %1</source>
        <translation>命令 %1</translation>
    </message>
    <message>
        <source>confirmed</source>
        <translation>已确认</translation>
    </message>
    <message>
        <source>failed</source>
        <translation>失败</translation>
    </message>
    <message>
        <source>state %1</source>
        <translation>状态 %1</translation>
    </message>
    <message numerus="yes">
        <source>%n s</source>
        <translation>
            <numerusform>%n 秒</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n min</source>
        <translation>
            <numerusform>%n 分钟</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n h</source>
        <translation>
            <numerusform>%n 小时</numerusform>
        </translation>
    </message>
    <message>
        <source>Database unavailable: %1. Trying again.</source>
        <translation>数据库不可用：%1。正在重试。</translation>
    </message>
    <message>
        <source>No controller is running.</source>
        <translation>没有运行中的控制程序。</translation>
    </message>
    <message>
        <source>%1: no heartbeat since %2</source>
        <translation>%1：自 %2 起无心跳</translation>
    </message>
    <message>
        <source>%1: link up since %2 with %3</source>
        <translation>%1：自 %2 起与 %3 链路正常</translation>
    </message>
    <message>
        <source>%1: starting since %2</source>
        <translation>%1：自 %2 起正在启动</translation>
    </message>
    <message>
        <source>%1: link down since %2</source>
        <translation>%1：自 %2 起链路中断</translation>
    </message>
    <message>
        <source>Queue: no row waiting.</source>
        <translation>队列：无等待命令。</translation>
    </message>
    <message numerus="yes">
        <source>Queue: %n row(s) waiting, the oldest for %1.</source>
        <translation>
            <numerusform>队列：%n 条命令等待中，最早的已等待 %1。</numerusform>
        </translation>
    </message>
</context>
</TS>
